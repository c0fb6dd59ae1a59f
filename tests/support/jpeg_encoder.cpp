#include "support/jpeg_encoder.h"

#include <csetjmp>
#include <cstdlib>

namespace testing_support {
namespace {

// libjpeg's error manager, made to return to the compressor's caller instead of ending the
// test program.
struct CompressError {
    jpeg_error_mgr manager;  // first: libjpeg hands back a pointer to it
    std::jmp_buf jump;
};

[[noreturn]] void CompressErrorExit(j_common_ptr info) {
    std::longjmp(reinterpret_cast<CompressError*>(info->err)->jump, 1);
}

// Runs the compressor; everything with a destructor lives in the caller, so the longjmp of an
// error skips none. False when libjpeg refused the settings.
bool Compress(jpeg_compress_struct& info, CompressError& error, int width, int height,
              const Bytes& pixels, const JpegOptions& options, unsigned char*& buffer,
              unsigned long& size) {
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = CompressErrorExit;
    if (setjmp(error.jump) != 0) {
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.in_color_space = options.input;
    info.input_components = options.input == JCS_GRAYSCALE ? 1 : options.input == JCS_CMYK ? 4 : 3;
    jpeg_set_defaults(&info);
    jpeg_set_colorspace(&info, options.stored);
    if (options.stored == JCS_CMYK || options.stored == JCS_YCCK) {
        info.write_Adobe_marker = options.adobe ? TRUE : FALSE;
    }
    jpeg_set_quality(&info, 100, TRUE);
    for (int c = 0; c < info.num_components; ++c) {
        info.comp_info[c].h_samp_factor = 1;
        info.comp_info[c].v_samp_factor = 1;
    }
    if (options.progressive) {
        jpeg_simple_progression(&info);
    }
    if (options.scans != nullptr) {
        info.scan_info = options.scans;
        info.num_scans = options.scanCount;
    }
    info.arith_code = options.arithmetic ? TRUE : FALSE;
    jpeg_start_compress(&info, TRUE);
    if (options.exifOrientation) {
        // "Exif\0\0", a little-endian TIFF header, one IFD entry: Orientation (0x112), SHORT, 6.
        static const std::uint8_t kExif[] = {'E', 'x', 'i', 'f', 0, 0,    'I', 'I', 42, 0, 8,
                                             0,   0,   0,   1,   0, 0x12, 1,   3,   0,  1, 0,
                                             0,   0,   6,   0,   0, 0,    0,   0,   0,  0};
        jpeg_write_marker(&info, JPEG_APP0 + 1, kExif, sizeof kExif);
    }
    if (!options.exif.empty()) {
        Bytes app1 = {'E', 'x', 'i', 'f', 0, 0};
        app1.insert(app1.end(), options.exif.begin(), options.exif.end());
        jpeg_write_marker(&info, JPEG_APP0 + 1, app1.data(), static_cast<unsigned>(app1.size()));
    }
    if (!options.icc.empty()) {
        jpeg_write_icc_profile(&info, options.icc.data(),
                               static_cast<unsigned>(options.icc.size()));
    }
    const std::size_t rowBytes =
        static_cast<std::size_t>(width) * static_cast<std::size_t>(info.input_components);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + info.next_scanline * rowBytes);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    return true;
}

}  // namespace

Bytes EncodeJpeg(int width, int height, const Bytes& pixels, const JpegOptions& options) {
    jpeg_compress_struct info{};
    CompressError error{};
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const bool made = Compress(info, error, width, height, pixels, options, buffer, size);
    Bytes out;
    if (made) {
        out.assign(buffer, buffer + size);
    }
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

}  // namespace testing_support
