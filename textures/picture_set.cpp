// The nine picture textures: loaded from picture1.jpg … picture9.jpg at window creation,
// released at close.
#include "textures/picture_set.h"

#include <cstdio>

#include "platform/system.h"

PictureSet g_pictureSet;

namespace {

// Pictures drawn while the ones before them upload.
constexpr int kPicturesAtOnce = 2;

}  // namespace

void LoadPictureSet() {
    // One loader for the life of the process, at the lower quality the browser always uses.
    if (!g_pictureSet.loader) {
        g_pictureSet.loader = std::make_unique<TextureLoader>();
        g_pictureSet.loader->SetHighQuality(false);
    }
    // Two pictures at a time: while the program converts and uploads one pair, the decoder draws
    // the next pair (here in two worker processes, one per core; where drawing is done by the
    // time Render returns the order changes nothing). Each picture's own calls keep their order,
    // the uploads go in slot order, and every GL call stays on this thread.
    TextureLoader& loader = *g_pictureSet.loader;
    PendingTexturePtr pending[kPictureCount];
    int begun = 0;
    const auto beginPair = [&] {
        for (int k = 0; k < kPicturesAtOnce && begun < kPictureCount; ++k, ++begun) {
            char fileName[32];
            std::snprintf(fileName, sizeof fileName, "picture%d.jpg", begun + 1);
            pending[begun] = loader.BeginTextureFromFile(fileName, g_pictureSet.records[begun]);
        }
    };
    beginPair();
    bool lastLoaded = false;
    for (int finished = 0; finished < kPictureCount;) {
        TextureLoader::CompleteDrawings();
        const int drawn = begun;
        beginPair();
        // A failed picture stays untextured and does not stop the others.
        for (; finished < drawn; ++finished) {
            lastLoaded =
                loader.FinishTexture(std::move(pending[finished]), g_pictureSet.records[finished]);
        }
    }
    // The drawing memory kept from picture to picture is not needed once the set is up.
    g_pictureSet.loader->ReleaseLoadMemory();
    // Only the ninth result is reported; the first eight never change the text.
    platform::OutputDebugStringA(lastLoaded ? "Loded texture successfully..."
                                            : "Loded texture failed...");
}

void ReleasePictureSet() {
    // Without a loader nothing was ever loaded, so there is nothing to delete.
    if (!g_pictureSet.loader) {
        return;
    }
    for (const TextureRecord& record : g_pictureSet.records) {
        g_pictureSet.loader->FreeTexture(record);
    }
}
