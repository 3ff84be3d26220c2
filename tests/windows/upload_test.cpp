// upload_media against the development upload service (real presigned
// addresses, signatures checked on the PUT) and against the scripted server
// for the answers the real service never gives.
#include "upload.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <psapi.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "support/upload_service.h"

namespace orv {
namespace {

// The seed fixes the sequence, so a failing run can be repeated with identical bytes. A size of 0
// gives an empty vector.
std::vector<uint8_t> sample_bytes(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(size);
    for (auto& b : bytes) b = static_cast<uint8_t>(random());
    return bytes;
}

std::string as_text(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

class UploadTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto s = test::upload_service();
        auto x = test::scripted_server();
        ASSERT_TRUE(s && x)
            << "the upload service fixture did not start (see build/.../tests/upload-service)";
        service = *s;
        scripted = *x;
    }

    // The scripted server's address for one scenario, with an id of its own.
    Config scripted_config(const std::string& scenario, const std::string& id,
                           std::string key = "scripted-key") const {
        // This is only the base address; the upload code adds "/upload" itself. Scenario
        // "ok-extra" with id "p1t2n0" ends up as a POST to /ok-extra/p1t2n0/upload.
        return Config{scripted.endpoint + "/" + scenario + "/" + id, std::move(key)};
    }

    test::UploadServiceInfo service;
    test::ScriptedServerInfo scripted;
};

TEST_F(UploadTest, StoredObjectReadsBackForEveryFormat) {
    struct Case {
        UploadFormat format;
        size_t size;
        std::string endpoint_suffix;
    };
    const Case cases[] = {
        {UploadFormat::Png, 70'000, ""},
        // Blanks, slashes and an explicit "/upload" give the same address.
        {UploadFormat::Mp4, 3'000'000, "/upload//  "},
        {UploadFormat::Gif, 0, "///"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(upload_extension(c.format)));
        const auto bytes = sample_bytes(c.size, static_cast<unsigned>(c.size));
        const Config config{" \t" + service.endpoint + c.endpoint_suffix, service.key};
        auto url = upload_media(bytes, c.format, config);
        ASSERT_TRUE(url) << url.error().to_string();
        EXPECT_TRUE(url->starts_with(service.endpoint + "/media/")) << *url;
        EXPECT_TRUE(url->ends_with("." + std::string(upload_extension(c.format)))) << *url;

        auto stored = test::http_get(*url);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->status, 200u);
        EXPECT_EQ(stored->body.size(), bytes.size());
        EXPECT_TRUE(stored->body == as_text(bytes));
        // The storage keeps the Content-Type that the PUT was signed for.
        EXPECT_EQ(stored->content_type, upload_content_type(c.format));
    }
}

TEST_F(UploadTest, WrongKeyGivesTheServiceErrorAlone) {
    // The key goes out exactly as stored: blanks around it make it wrong.
    for (const std::string& key : {std::string("not-the-key"), std::string(""), " " + service.key}) {
        auto url = upload_media(sample_bytes(10, 1), UploadFormat::Png, Config{service.endpoint, key});
        ASSERT_FALSE(url);
        // The chain holds a single entry: the service's own message, with neither a status prefix
        // nor a cause beneath it.
        EXPECT_EQ(url.error().chain(), std::vector<std::string>{"Invalid API key"});
    }
}

TEST_F(UploadTest, RefusedAnswersGiveTheirMessages) {
    struct Case {
        std::string scenario, expected;
    };
    const Case cases[] = {
        {"reject-text",
         "Upload request rejected (500 Internal Server Error): database unavailable\nretry later"},
        {"reject-empty", "Upload request rejected (502 Bad Gateway): "},
        {"reject-chunked-empty", "Upload request rejected (503 Service Unavailable): "},
        {"reject-error-string", "Monthly upload quota exceeded"},
        {"reject-error-object",
         R"(Upload request rejected (400 Bad Request): {"error":{"message":"nested"}})"},
        {"reject-error-number", R"(Upload request rejected (422 Unprocessable Entity): {"error":42})"},
        // The phrase is the standard one, whatever the server wrote.
        {"reject-odd-reason", "Upload request rejected (404 Not Found): gone"},
        {"reject-unknown-code", "Upload request rejected (599 <unknown status code>): odd"},
        {"reject-latin1", "Upload request rejected (500 Internal Server Error): caf\xC3\xA9"},
        {"reject-bad-utf8",
         "Upload request rejected (500 Internal Server Error): a\xEF\xBF\xBD"
         "b"},
        // A long one-line body is cut for the error box.
        {"reject-long-line",
         "Upload request rejected (500 Internal Server Error): " + std::string(500, 'x') + "\xE2\x80\xA6"},
        {"put-forbidden",
         "Direct S3 upload failed (403 Forbidden): <?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<Error><Code>AccessDenied</Code><Message>Request has expired</Message></Error>"},
        // A redirect of the PUT is the storage's answer, not followed.
        {"put-redirect", "Direct S3 upload failed (307 Temporary Redirect): use the other bucket"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario);
        auto url = upload_media(sample_bytes(64, 2), UploadFormat::Png,
                                scripted_config(c.scenario, test::unique_request_id()));
        ASSERT_FALSE(url);
        EXPECT_EQ(url.error().chain(), std::vector<std::string>{c.expected});
    }
}

TEST_F(UploadTest, UnusableAnswersAndAddressesFailWithACause) {
    struct Case {
        std::string scenario, message, cause_part;
    };
    const Case cases[] = {
        {"ok-no-url", "Failed to parse presigned response JSON", "missing field `url`"},
        {"ok-url-number", "Failed to parse presigned response JSON", "invalid type: integer"},
        {"ok-not-json", "Failed to parse presigned response JSON", "parse error"},
        {"put-dead", "Failed to upload binary data directly to S3", "connect"},
        {"put-bad-url", "Failed to upload binary data directly to S3", "not a valid URL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario);
        auto url = upload_media(sample_bytes(8, 3), UploadFormat::Gif,
                                scripted_config(c.scenario, test::unique_request_id()));
        ASSERT_FALSE(url);
        ASSERT_GE(url.error().chain().size(), 2u) << url.error().to_string();
        EXPECT_EQ(url.error().message(), c.message);
        EXPECT_NE(url.error().to_string().find(c.cause_part), std::string::npos) << url.error().to_string();
    }
}

TEST_F(UploadTest, RequestsCarryExactlyWhatTheyShould) {
    const std::string id = test::unique_request_id();
    const auto bytes = sample_bytes(5000, 4);
    // Blanks in the key are kept: it is sent as stored. (Blanks at the end of
    // a header line are no part of its value in HTTP, so only leading and
    // inner ones can be seen by a server.)
    auto url = upload_media(bytes, UploadFormat::Gif, scripted_config("ok-extra", id, "  spaced  key"));
    ASSERT_TRUE(url) << url.error().to_string();
    // The link as received, not derived from the storage address.
    EXPECT_EQ(*url, "https://share.example/v/abc?from=upload&x=%20");

    const auto requests = test::recorded_requests(scripted, id);
    ASSERT_EQ(requests.size(), 2u);
    const auto& post = requests[0];
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.path, "/ok-extra/" + id + "/upload");
    EXPECT_EQ(post.body,
              R"({"content_type":"image/gif","extension":"gif","get_presigned_url":true,"size_bytes":5000})");
    EXPECT_EQ(post.header("Authorization"), std::vector<std::string>{"Bearer   spaced  key"});
    EXPECT_EQ(post.header("Content-Type"), std::vector<std::string>{"application/json"});
    EXPECT_TRUE(post.header("User-Agent").empty());

    const auto& put = requests[1];
    EXPECT_EQ(put.method, "PUT");
    // The query string reaches the storage unchanged.
    EXPECT_EQ(put.path, "/put-ok/" + id + "/object?X-Amz-Signature=abc&x-id=PutObject");
    EXPECT_EQ(put.header("Content-Type"), std::vector<std::string>{"image/gif"});
    EXPECT_EQ(put.header("Content-Length"), std::vector<std::string>{"5000"});
    EXPECT_TRUE(put.header("Authorization").empty());
    EXPECT_TRUE(put.header("User-Agent").empty());
    EXPECT_TRUE(put.body == as_text(bytes));
}

TEST_F(UploadTest, OtherAcceptedAnswerForms) {
    struct Case {
        std::string scenario, url;
    };
    for (const auto& c : {Case{"ok-array", "https://share.example/v/array"},
                          Case{"ok-chunked", "https://share.example/v/chunked"}}) {
        SCOPED_TRACE(c.scenario);
        const std::string id = test::unique_request_id();
        auto url = upload_media({}, UploadFormat::Png, scripted_config(c.scenario, id));
        ASSERT_TRUE(url) << url.error().to_string();
        EXPECT_EQ(*url, c.url);
        // An empty file: size 0 in the request and an empty PUT body.
        const auto requests = test::recorded_requests(scripted, id);
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_NE(requests[0].body.find(R"("size_bytes":0})"), std::string::npos);
        EXPECT_EQ(requests[1].header("Content-Length"), std::vector<std::string>{"0"});
        EXPECT_TRUE(requests[1].body.empty());
    }
}

TEST_F(UploadTest, RedirectIsNotFollowedAndTheKeyStaysHome) {
    const std::string id = test::unique_request_id();
    auto url = upload_media(sample_bytes(16, 5), UploadFormat::Png,
                            scripted_config("redirect-far", id, "secret-key"));
    ASSERT_FALSE(url);
    EXPECT_EQ(url.error().chain(),
              std::vector<std::string>{"Upload request rejected (307 Temporary Redirect): moved"});
    const auto requests = test::recorded_requests(scripted, id);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].origin, "self");
}

TEST_F(UploadTest, KeyWithALineBreakSendsNothing) {
    // A line break inside a header value would end that header, and the text after it would be
    // read as a new one. The keys put the break in the middle, at the end and at the start, so
    // trimming the key instead of refusing it would also fail this test.
    for (const std::string key : {"abc\r\nX-Injected: yes", "abc\n", "\rabc"}) {
        const std::string id = test::unique_request_id();
        auto url = upload_media(sample_bytes(16, 6), UploadFormat::Png, scripted_config("ok-extra", id, key));
        ASSERT_FALSE(url);
        // Exactly two entries: the failed request and the reason it was not sent.
        ASSERT_EQ(url.error().chain().size(), 2u) << url.error().to_string();
        EXPECT_EQ(url.error().message(), "Failed to request presigned upload URL");
        EXPECT_TRUE(test::recorded_requests(scripted, id).empty());
    }
}

TEST_F(UploadTest, NoResponseFailsTheRequestWithACause) {
    const std::string dead = "http://127.0.0.1:" + std::to_string(scripted.dead_port);
    for (const std::string endpoint :
         {dead, dead + "/api/", std::string(""), std::string(" / "), std::string("ftp://127.0.0.1/files")}) {
        SCOPED_TRACE(endpoint);
        auto url = upload_media(sample_bytes(16, 7), UploadFormat::Png, Config{endpoint, "key"});
        ASSERT_FALSE(url);
        ASSERT_EQ(url.error().chain().size(), 2u) << url.error().to_string();
        EXPECT_EQ(url.error().message(), "Failed to request presigned upload URL");
        EXPECT_FALSE(url.error().chain()[1].empty());
    }
}

// Each byte comes well within WinHTTP's own time-outs, so only a bound on
// the whole request, from sending to the last byte of the answer, ends these.
TEST_F(UploadTest, WholeRequestEndsAtItsTimeLimitHoweverTheServerTrickles) {
    constexpr std::chrono::milliseconds limit = std::chrono::seconds(3);
    struct Case {
        std::string scenario;
        size_t size;
        std::string message;
    };
    const Case cases[] = {
        {"trickle-head", 16, "Failed to request presigned upload URL"},
        {"trickle-body", 16, "Failed to parse presigned response JSON"},
        // The PUT body is far more than the connection's buffers hold.
        {"put-slow-reader", size_t{32} << 20, "Failed to upload binary data directly to S3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario);
        const auto bytes = sample_bytes(c.size, 8);
        const auto start = std::chrono::steady_clock::now();
        auto url = upload_media(bytes, UploadFormat::Png,
                                scripted_config(c.scenario, test::unique_request_id()), limit);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        ASSERT_FALSE(url);
        EXPECT_EQ(url.error().message(), c.message) << url.error().to_string();
        EXPECT_NE(
            url.error().to_string().find("the operation timed out (the request was not over within 3 s)"),
            std::string::npos)
            << url.error().to_string();
        // The limit, plus the watcher's step and one trickled byte, plus
        // slack for a loaded machine.
        EXPECT_LT(elapsed, limit + std::chrono::seconds(4));
    }
    // The client is free again: the next upload goes through at once.
    auto url =
        upload_media(sample_bytes(100, 9), UploadFormat::Png, Config{service.endpoint, service.key}, limit);
    EXPECT_TRUE(url) << url.error().to_string();
}

// A 50 MB answer is refused after its first mebibyte: memory stays far below
// what holding it would take.
TEST_F(UploadTest, AnswersBeyondAMebibyteAreRefusedAsTooLarge) {
    struct Case {
        std::string scenario, message;
    };
    const Case cases[] = {
        {"ok-huge", "Failed to parse presigned response JSON"},
        {"reject-huge", "Upload request rejected (500 Internal Server Error)"},
        {"put-huge-refusal", "Direct S3 upload failed (403 Forbidden)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario);
        auto url = upload_media(sample_bytes(64, 10), UploadFormat::Png,
                                scripted_config(c.scenario, test::unique_request_id()));
        ASSERT_FALSE(url);
        EXPECT_EQ(url.error().message(), c.message) << url.error().to_string();
        EXPECT_NE(url.error().to_string().find("the response body is too large (more than 1 MiB"),
                  std::string::npos)
            << url.error().to_string();
    }
    PROCESS_MEMORY_COUNTERS counters{};
    ASSERT_TRUE(GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters));
    std::printf("peak working set: %.1f MiB\n", static_cast<double>(counters.PeakWorkingSetSize) / (1 << 20));
    EXPECT_GT(counters.PeakWorkingSetSize, 0u);
    EXPECT_LT(counters.PeakWorkingSetSize, size_t{100} << 20)
        << "peak working set " << counters.PeakWorkingSetSize;
}

}  // namespace
}  // namespace orv
