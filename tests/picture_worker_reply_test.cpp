// The program's reader of worker replies: a reply is taken only when every field is one the
// program can use; anything else (a compromised worker may send anything) is refused whole.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "platform/picture/worker_protocol.h"

namespace {

using platform::PictureResult;
using platform::WorkerAnswer;
using platform::WorkerReply;
using platform::WorkerRequestKind;

constexpr std::uint32_t kId = 41;
constexpr std::uint32_t kFormats = 6;

WorkerReply OpenedReply() {
    WorkerReply reply;
    reply.kind = WorkerRequestKind::Open;
    reply.id = kId;
    reply.widthHimetric = 105833;
    reply.heightHimetric = 79375;
    reply.format = kFormats - 1;
    return reply;
}

bool Read(const std::vector<std::uint8_t>& bytes, WorkerRequestKind kind, WorkerAnswer& answer) {
    return platform::ReadWorkerReply(bytes.data(), bytes.size(), kind, kId, kFormats, answer);
}

std::vector<std::uint8_t> BytesOf(const WorkerReply& reply) {
    std::vector<std::uint8_t> bytes(sizeof reply);
    std::memcpy(bytes.data(), &reply, sizeof reply);
    return bytes;
}

TEST(WorkerReply, WellFormedRepliesAreTakenAsSent) {
    WorkerAnswer answer;
    ASSERT_TRUE(Read(BytesOf(OpenedReply()), WorkerRequestKind::Open, answer));
    EXPECT_EQ(answer.result, PictureResult::Ok);
    EXPECT_EQ(answer.widthHimetric, 105833);
    EXPECT_EQ(answer.heightHimetric, 79375);
    EXPECT_EQ(answer.format, kFormats - 1);

    WorkerReply refused;
    refused.kind = WorkerRequestKind::Open;
    refused.id = kId;
    refused.result = static_cast<std::int32_t>(PictureResult::TooLarge);
    ASSERT_TRUE(Read(BytesOf(refused), WorkerRequestKind::Open, answer));
    EXPECT_EQ(answer.result, PictureResult::TooLarge);

    WorkerReply drawn;
    drawn.kind = WorkerRequestKind::Render;
    drawn.id = kId;
    ASSERT_TRUE(Read(BytesOf(drawn), WorkerRequestKind::Render, answer));
    EXPECT_EQ(answer.result, PictureResult::Ok);
}

struct Malformed {
    const char* name;
    std::function<void(WorkerReply&)> change;  // applied to a good Open reply
};

TEST(WorkerReply, AnyMalformedFieldRefusesTheWholeReply) {
    const std::vector<Malformed> cases = {
        {"another magic", [](WorkerReply& r) { r.magic ^= 1; }},
        {"another request kind", [](WorkerReply& r) { r.kind = WorkerRequestKind::Render; }},
        {"an unknown kind", [](WorkerReply& r) { r.kind = static_cast<WorkerRequestKind>(99); }},
        {"another picture", [](WorkerReply& r) { r.id = kId + 1; }},
        {"a result below the known", [](WorkerReply& r) { r.result = -1; }},
        {"a result above the known",
         [](WorkerReply& r) {
             r.result = static_cast<std::int32_t>(PictureResult::OutOfMemory) + 1;
         }},
        {"a zero width", [](WorkerReply& r) { r.widthHimetric = 0; }},
        {"a negative height", [](WorkerReply& r) { r.heightHimetric = -79375; }},
        {"the smallest int as width", [](WorkerReply& r) { r.widthHimetric = INT32_MIN; }},
        {"a format past the table", [](WorkerReply& r) { r.format = kFormats; }},
        {"a huge format", [](WorkerReply& r) { r.format = 0xFFFFFFFFu; }},
        {"reserved bits", [](WorkerReply& r) { r.reserved = 1; }},
        {"a failure that carries a size",
         [](WorkerReply& r) { r.result = static_cast<std::int32_t>(PictureResult::Corrupt); }},
    };
    for (const Malformed& c : cases) {
        SCOPED_TRACE(c.name);
        WorkerReply reply = OpenedReply();
        c.change(reply);
        WorkerAnswer answer;
        answer.widthHimetric = 12345;
        EXPECT_FALSE(Read(BytesOf(reply), WorkerRequestKind::Open, answer));
        EXPECT_EQ(answer.widthHimetric, 12345) << "a refused reply changed the answer";
    }
    // A drawing's reply carries no size or format.
    WorkerReply drawn = OpenedReply();
    drawn.kind = WorkerRequestKind::Render;
    WorkerAnswer answer;
    EXPECT_FALSE(Read(BytesOf(drawn), WorkerRequestKind::Render, answer));
}

TEST(WorkerReply, OnlyExactlyOneReplysBytesAreRead) {
    const std::vector<std::uint8_t> good = BytesOf(OpenedReply());
    WorkerAnswer answer;
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, good.size() - 1}) {
        SCOPED_TRACE(size);
        EXPECT_FALSE(platform::ReadWorkerReply(good.data(), size, WorkerRequestKind::Open, kId,
                                               kFormats, answer));
    }
    std::vector<std::uint8_t> longer = good;
    longer.push_back(0);
    EXPECT_FALSE(Read(longer, WorkerRequestKind::Open, answer));
    EXPECT_FALSE(platform::ReadWorkerReply(nullptr, good.size(), WorkerRequestKind::Open, kId,
                                           kFormats, answer));
}

}  // namespace
