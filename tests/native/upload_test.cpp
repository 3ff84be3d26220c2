/*
 * Pins down the text work around an upload as fixed pairs of input and expected output, with no
 * network involved. The functions follow one path: the endpoint becomes a request URL, the format
 * and size become a JSON body, and the answer becomes either a pair of URLs or an error text. Most
 * tests loop over a local table of cases. The error side builds on the smaller pieces tested
 * before it, since a rejection text carries the status line and a shortened body. No test changes
 * state that another one reads, so their order does not matter.
 */
#include "upload.h"

#include <gtest/gtest.h>

#include <chrono>

#include <string>
#include <vector>

#include "strict_json.h"

namespace orv {
namespace {

// Both lookups go by the enum alone, and their results reappear inside the request body, so a
// change here also changes the JSON that UploadRequestBodyTest expects.
TEST(UploadFormatTest, ExtensionAndContentType) {
    struct Case {
        UploadFormat format;
        std::string_view extension, content_type;
    };
    // The braced list keeps its array alive until the loop ends, so c may be a reference, and the
    // string_view members point at literals, which outlive everything here.
    for (const auto& c :
         {Case{UploadFormat::Png, "png", "image/png"}, Case{UploadFormat::Mp4, "mp4", "video/mp4"},
          Case{UploadFormat::Gif, "gif", "image/gif"}}) {
        EXPECT_EQ(upload_extension(c.format), c.extension);
        EXPECT_EQ(upload_content_type(c.format), c.content_type);
    }
}

TEST(UploadRequestUrlTest, TrimsSlashesAndAppendsUploadOnce) {
    struct Case {
        std::string endpoint, expected;
    };
    // The case with "/ /" at its end shows that the trimming is not repeated. Nothing blank stands
    // at the very end, one slash is cut, and the blank now exposed stays in front of "/upload".
    const Case cases[] = {
        {"https://api.example.com", "https://api.example.com/upload"},
        {"https://api.example.com/", "https://api.example.com/upload"},
        {"https://api.example.com///", "https://api.example.com/upload"},
        {"  https://api.example.com/  ", "https://api.example.com/upload"},
        // Unicode white space: no-break space, ideographic space, line separator.
        {"\xC2\xA0\t\nhttps://api.example.com/v1\xE3\x80\x80\xE2\x80\xA8",
         "https://api.example.com/v1/upload"},
        {"https://api.example.com/upload", "https://api.example.com/upload"},
        {"https://api.example.com/upload//", "https://api.example.com/upload"},
        {" https://api.example.com/v2/upload/ ", "https://api.example.com/v2/upload"},
        // Compared byte for byte: another case is another path.
        {"https://api.example.com/Upload", "https://api.example.com/Upload/upload"},
        {"https://api.example.com/UPLOAD/", "https://api.example.com/UPLOAD/upload"},
        // Only a whole "/upload" counts.
        {"https://api.example.com/preupload", "https://api.example.com/preupload/upload"},
        // A slash inside white space is not at the end until the blanks go.
        {"https://api.example.com/ /", "https://api.example.com/ /upload"},
        // Zero width space is not White_Space and stays.
        {"https://a.example\xE2\x80\x8B", "https://a.example\xE2\x80\x8B/upload"},
        {"", "/upload"},
        {" \t// ", "/upload"},
        {"/upload", "/upload"},
    };
    // The brackets in the failure message make leading and trailing blanks of an endpoint visible.
    for (const auto& c : cases) {
        EXPECT_EQ(upload_request_url(c.endpoint), c.expected) << "endpoint: [" << c.endpoint << "]";
    }
}

// The whole body is compared as text, so the members must come in alphabetical order, without
// blanks, and with get_presigned_url as a JSON boolean rather than a string.
TEST(UploadRequestBodyTest, CompactMembersInNameOrder) {
    EXPECT_EQ(upload_request_body(UploadFormat::Png, 0),
              R"({"content_type":"image/png","extension":"png","get_presigned_url":true,"size_bytes":0})");
    // 18446744073709551615 is 2^64 - 1, the largest 64-bit unsigned size. Passing through a signed
    // integer would make it negative, and passing through a double would round it, so this case
    // holds the size to unsigned integer output.
    EXPECT_EQ(
        upload_request_body(UploadFormat::Mp4, 18446744073709551615ull),
        R"({"content_type":"video/mp4","extension":"mp4","get_presigned_url":true,"size_bytes":18446744073709551615})");
    EXPECT_EQ(
        upload_request_body(UploadFormat::Gif, 1234567),
        R"({"content_type":"image/gif","extension":"gif","get_presigned_url":true,"size_bytes":1234567})");
}

// An answer is accepted in two shapes: an object holding both names in either order, or an array
// of exactly two strings with upload_url first. Empty strings pass, because only the presence and
// the type of the fields are checked here, not whether they are usable URLs.
TEST(PresignedResponseTest, AcceptedShapes) {
    struct Case {
        std::string body;
        PresignedResponse expected;
    };
    // Expected values are given as upload_url, then url. The second case has the members the other
    // way round in its JSON, which shows that an object is matched by name and not by position.
    const Case cases[] = {
        {R"({"upload_url":"https://s3/a?sig=1","url":"https://v/a"})", {"https://s3/a?sig=1", "https://v/a"}},
        {R"({"url":"https://v/b","upload_url":"https://s3/b"})", {"https://s3/b", "https://v/b"}},
        {R"( { "id": 7, "upload_url" : "u", "extra": {"url": 5, "upload_url": [1]}, "url": "l" } )",
         {"u", "l"}},
        // Escapes decoded, text kept as received (not derived from upload_url).
        {R"({"upload_url":"u\u00e9","url":"https:\/\/v\/x?a=1&b=\"2\""})",
         {"u\xC3\xA9", "https://v/x?a=1&b=\"2\""}},
        {R"(["https://s3/c","https://v/c"])", {"https://s3/c", "https://v/c"}},
        {R"({"upload_url":"","url":""})", {"", ""}},
        // Keys repeated inside a nested value belong to that value.
        {R"({"meta":{"k":1,"k":2},"upload_url":"u","url":"l"})", {"u", "l"}},
        // Other members are ignored, also when one of them is given twice.
        {R"({"extra":1,"upload_url":"u","extra":2,"url":"l"})", {"u", "l"}},
    };
    for (const auto& c : cases) {
        const auto parsed = parse_presigned_response(c.body);
        // ASSERT leaves the test at the first refused body, since the next line reads the parsed
        // value, which a refusal does not have.
        ASSERT_TRUE(parsed) << c.body << " -> " << parsed.error().to_string();
        EXPECT_EQ(*parsed, c.expected) << c.body;
    }
}

// Each refusal has to say which field or shape was wrong. When both fields are missing, as in {},
// upload_url is the one reported. A null counts as a wrong type and not as a missing field.
TEST(PresignedResponseTest, RefusedShapesNameTheRecord) {
    struct Case {
        std::string body, message_part;
    };
    // Repeating upload_url or url is an error even if the values agree in type, while
    // AcceptedShapes lets an unrelated member repeat. An array is judged by its length before its
    // elements: ["u"] fails for its length 1, and ["u",1] gets as far as the type of element 1.
    // 1e999 lies beyond the largest double, about 1.8e308, and spoils the answer although its
    // member would otherwise be ignored.
    const Case cases[] = {
        {R"({"upload_url":"u"})", "missing field `url` in struct PresignedResponse"},
        {R"({"url":"l"})", "missing field `upload_url`"},
        {R"({})", "missing field `upload_url`"},
        {R"({"upload_url":"u","url":5})", "invalid type: integer, expected a string for field `url`"},
        {R"({"upload_url":null,"url":"l"})", "invalid type: null, expected a string for field `upload_url`"},
        {R"({"upload_url":"u","url":"a","url":"b"})", "duplicate field `url` in struct PresignedResponse"},
        {R"({"upload_url":"u","upload_url":"v","url":"a"})", "duplicate field `upload_url`"},
        {R"(["u"])", "invalid length 1, expected struct PresignedResponse with 2 elements"},
        {R"(["u","l","x"])", "invalid length 3, expected struct PresignedResponse with 2 elements"},
        {R"([])", "invalid length 0"},
        {R"(["u",1])",
         "invalid type: integer, expected a string at element 1 of struct PresignedResponse with 2 elements"},
        {R"("https://v/a")", "invalid type: string, expected struct PresignedResponse"},
        {R"(42)", "invalid type: integer, expected struct PresignedResponse"},
        {R"(null)", "invalid type: null, expected struct PresignedResponse"},
        {"", "parse error"},
        {"hello", "parse error"},
        {R"({"upload_url":"u","url":"l"} trailing)", "parse error"},
        {R"({"upload_url":"u","url":"l")", "parse error"},
        // A number too large for a double is refused, not thrown out of the reader.
        {R"({"upload_url":"u","url":"l","size":1e999})", "number overflow"},
        {"2222222262e22222222222", "number overflow"},
    };
    for (const auto& c : cases) {
        const auto parsed = parse_presigned_response(c.body);
        ASSERT_FALSE(parsed) << c.body;
        // Only a part of the message is looked for, so the table can stay short where the position
        // or the rest of the wording does not matter.
        EXPECT_NE(parsed.error().to_string().find(c.message_part), std::string::npos)
            << c.body << " -> " << parsed.error().to_string();
        // The JSON library starts its exception texts with this prefix. It must be gone from the
        // message, so that library internals do not reach the reader of the error.
        EXPECT_EQ(parsed.error().to_string().find("[json.exception"), std::string::npos);
    }
}

// The text is the status as three digits, a blank and the standard phrase. 99 is padded to "099",
// and codes with no standard phrase, such as 299 or 420, get a fixed placeholder, so the text has
// the same form for them too.
TEST(StatusLineTextTest, StandardPhraseOrUnknown) {
    struct Case {
        unsigned status;
        std::string expected;
    };
    const Case cases[] = {
        {200, "200 OK"},
        {301, "301 Moved Permanently"},
        {302, "302 Found"},
        {307, "307 Temporary Redirect"},
        {400, "400 Bad Request"},
        {401, "401 Unauthorized"},
        {403, "403 Forbidden"},
        {404, "404 Not Found"},
        {413, "413 Payload Too Large"},
        {418, "418 I'm a teapot"},
        {429, "429 Too Many Requests"},
        {500, "500 Internal Server Error"},
        {502, "502 Bad Gateway"},
        {503, "503 Service Unavailable"},
        {511, "511 Network Authentication Required"},
        {299, "299 <unknown status code>"},
        {420, "420 <unknown status code>"},
        {599, "599 <unknown status code>"},
        {99, "099 <unknown status code>"},
    };
    for (const auto& c : cases) EXPECT_EQ(status_line_text(c.status), c.expected);
}

// The charset parameter selects the decoder, and the result is UTF-8. Without a charset the body
// is taken as UTF-8, where an invalid byte becomes U+FFFD (EF BF BD) instead of failing the whole
// text. The parameter name and its value ignore case, and quotes, surrounding blanks and other
// parameters before it are tolerated.
TEST(DecodeBodyTextTest, CharsetOfContentType) {
    struct Case {
        std::string body, content_type, expected;
    };
    // Literals such as "a\xFF" "b" are split because a hex escape takes in every hex digit after
    // it, and b is one. The UTF-16 bodies give their length, as a string built from a plain
    // literal would end at the first NUL. Byte 80 under us-ascii gives the euro sign because web
    // charset rules treat that label, like latin1, as windows-1252.
    const Case cases[] = {
        {"caf\xC3\xA9", "", "caf\xC3\xA9"},
        {"caf\xC3\xA9", "text/plain", "caf\xC3\xA9"},
        {"a\xFF"
         "b",
         "text/plain",
         "a\xEF\xBF\xBD"
         "b"},
        {"a\xFF"
         "b",
         "text/plain; charset=utf-8",
         "a\xEF\xBF\xBD"
         "b"},
        {"caf\xE9", "text/plain; charset=ISO-8859-1", "caf\xC3\xA9"},
        {"caf\xE9", "text/html;charset=\"latin1\"", "caf\xC3\xA9"},
        {"caf\xE9", "text/plain; format=flowed; Charset = iso-8859-1 ", "caf\xC3\xA9"},
        {"\x80", "text/plain; charset=windows-1252", "\xE2\x82\xAC"},
        {"\x80", "text/plain; charset=us-ascii", "\xE2\x82\xAC"},
        {std::string("h\0i\0", 4), "text/plain; charset=utf-16le", "hi"},
        {std::string("\0h\0i", 4), "text/plain; charset=UTF-16BE", "hi"},
        // An unknown name falls back to UTF-8.
        {"caf\xC3\xA9\xFF", "text/plain; charset=x-unheard-of", "caf\xC3\xA9\xEF\xBF\xBD"},
        {"", "text/plain; charset=iso-8859-1", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decode_body_text(c.body, c.content_type), c.expected) << c.content_type;
    }
}

// If the body is a JSON object whose "error" is a string, that string alone is the message,
// without the status and even when it is empty. Anything else gives the status line and the body
// as received: an object or number under "error", an array, HTML, or no body at all. The last case
// has a proper "error" string, but its 1e999 makes the document unreadable, so the raw body is
// shown.
TEST(UploadRequestRejectionTest, ServiceErrorStringOrStatusAndBody) {
    struct Case {
        unsigned status;
        std::string body, expected;
    };
    const Case cases[] = {
        {401, R"({"error":"Invalid API key"})", "Invalid API key"},
        {500, R"({"detail":1,"error":"Quota: \"full\""})", "Quota: \"full\""},
        {400, R"({"error":""})", ""},
        {400, R"({"error":{"message":"x"}})",
         R"(Upload request rejected (400 Bad Request): {"error":{"message":"x"}})"},
        {422, R"({"error":42})", R"(Upload request rejected (422 Unprocessable Entity): {"error":42})"},
        {403, R"(["error"])", R"(Upload request rejected (403 Forbidden): ["error"])"},
        {404, R"({"message":"no"})", R"(Upload request rejected (404 Not Found): {"message":"no"})"},
        {500, "<html>oops</html>", "Upload request rejected (500 Internal Server Error): <html>oops</html>"},
        {502, "", "Upload request rejected (502 Bad Gateway): "},
        {599, "x", "Upload request rejected (599 <unknown status code>): x"},
        {302, "", "Upload request rejected (302 Found): "},
        {500, R"({"error":"x","n":1e999})",
         R"(Upload request rejected (500 Internal Server Error): {"error":"x","n":1e999})"},
    };
    for (const auto& c : cases) {
        const AppError error = upload_request_rejection(c.status, c.body);
        // The rejection is one message with no cause beneath it, so whatever prints the chain
        // shows this text once.
        EXPECT_EQ(error.chain().size(), 1u);
        EXPECT_EQ(error.to_string(), c.expected);
    }
    // A refusal by the storage has its own prefix, and its XML body is shown as it came.
    EXPECT_EQ(storage_upload_rejection(403, "<Error><Code>AccessDenied</Code></Error>").to_string(),
              "Direct S3 upload failed (403 Forbidden): <Error><Code>AccessDenied</Code></Error>");
    EXPECT_EQ(storage_upload_rejection(411, "").to_string(),
              "Direct S3 upload failed (411 Length Required): ");
}

// The reader stops at a NUL byte and skips a byte-order mark by itself: both
// must make an answer invalid, not be read past.
TEST(StrictJsonTest, NulWithTextAfterItAndByteOrderMarkRefused) {
    using namespace std::string_literals;
    // This object is accepted when it stands alone, so the refusals that use it come from the
    // added bytes and nothing else.
    const std::string object = R"({"upload_url":"u","url":"l"})";
    struct Case {
        std::string body, message_part;
    };
    // The s suffix keeps the NUL and the bytes behind it, where a plain literal would be cut
    // there. Even a single NUL at the very end is refused, and so is one inside a string value.
    const Case cases[] = {
        {object + "\0junk"s, "NUL byte"},
        {object + "\0"s, "NUL byte"},
        {"\xEF\xBB\xBF" + object, "byte-order mark"},
        {R"({"upload_url":"u)" + "\0"s + R"(","url":"l"})", "NUL byte"},
    };
    for (const auto& c : cases) {
        const auto parsed = parse_presigned_response(c.body);
        ASSERT_FALSE(parsed) << c.body;
        EXPECT_NE(parsed.error().to_string().find(c.message_part), std::string::npos)
            << parsed.error().to_string();
    }
    // A refusal so framed is not the service's error object: the body is shown.
    EXPECT_EQ(upload_request_rejection(403, R"({"error":"x"})" + "\0more"s).to_string(),
              "Upload request rejected (403 Forbidden): "
              R"({"error":"x"})" +
                  "\0more"s);
    EXPECT_EQ(upload_request_rejection(403,
                                       "\xEF\xBB\xBF"
                                       R"({"error":"x"})")
                  .to_string(),
              "Upload request rejected (403 Forbidden): \xEF\xBB\xBF"
              R"({"error":"x"})");
    // The settings reader makes the same check.
    EXPECT_FALSE(strict_json_fault(object));
    // The result is true when a fault is found, so EXPECT_TRUE stands for a refusal and
    // EXPECT_FALSE for text that passes this check.
    EXPECT_TRUE(strict_json_fault(object + "\0"s));
    EXPECT_TRUE(strict_json_fault("\xEF\xBB\xBF{}"));
    EXPECT_FALSE(strict_json_fault(" \xEF\xBB\xBF"));  // not at the start: the reader refuses it itself
}

// At most 500 characters of a body are shown, and the ellipsis is added only if something was cut:
// 500 times y stays whole, while 501 loses its last one. The fixed prefix does not count towards
// the 500.
TEST(UploadRequestRejectionTest, LongBodiesAreShortenedForTheBox) {
    const std::string ellipsis = "\xE2\x80\xA6";
    const std::string e_acute = "\xC3\xA9";
    std::string five_hundred_e;
    for (int i = 0; i < 500; ++i) five_hundred_e += e_acute;
    struct Case {
        std::string body, shown;
    };
    // 500 times é is 1000 bytes and still stays whole, so a limit counted in bytes would fail
    // here. In the last case the four-byte character is number 500: it is kept complete, and the
    // cut comes before "bc".
    const Case cases[] = {
        {std::string(20'000, 'x'), std::string(500, 'x') + ellipsis},
        {std::string(500, 'y'), std::string(500, 'y')},
        {std::string(501, 'y'), std::string(500, 'y') + ellipsis},
        // Characters, not bytes, and never half a character.
        {five_hundred_e, five_hundred_e},
        {five_hundred_e + "z", five_hundred_e + ellipsis},
        {std::string(499, 'a') + "\xF0\x9F\x93\xB7" + "bc",
         std::string(499, 'a') + "\xF0\x9F\x93\xB7" + ellipsis},
    };
    for (const auto& c : cases) {
        // Both kinds of rejection go through the same table, so they have to shorten alike.
        EXPECT_EQ(upload_request_rejection(500, c.body).to_string(),
                  "Upload request rejected (500 Internal Server Error): " + c.shown);
        EXPECT_EQ(storage_upload_rejection(403, c.body).to_string(),
                  "Direct S3 upload failed (403 Forbidden): " + c.shown);
    }
}

// 10060 is the time-out code of Winsock and 12002 that of WinHTTP. Both get the same words, with
// the number kept in brackets to tell them apart.
TEST(HttpClientErrorTextTest, TimeOutsReadAlikeAndUnknownCodesAreLeftToTheSystem) {
    EXPECT_EQ(http_client_error_text(10060), "the operation timed out (os error 10060)");
    EXPECT_EQ(http_client_error_text(12002), "the operation timed out (os error 12002)");
    EXPECT_EQ(http_client_error_text(12029), "could not connect to the server (os error 12029)");
    // An empty text means that there is no wording of its own for this code, so a caller must
    // check for it before showing the result.
    EXPECT_EQ(http_client_error_text(5), "");
    // A limit of whole seconds is given in seconds. 2500 ms would lose its half second that way,
    // so it is given in milliseconds.
    EXPECT_EQ(request_time_limit_error(std::chrono::seconds(120)).to_string(),
              "the operation timed out (the request was not over within 120 s)");
    EXPECT_EQ(request_time_limit_error(std::chrono::milliseconds(2500)).to_string(),
              "the operation timed out (the request was not over within 2500 ms)");
    EXPECT_NE(answer_too_large_error().to_string().find("too large"), std::string::npos);
}

// A CR or LF inside a value would end the header line and let the rest be read as a header of its
// own, as the X-Injected case shows. A line break at the very end is refused as well. Tabs,
// repeated or trailing blanks and bytes above 7F are allowed.
TEST(HeaderValueTest, LineBreaksAndControlsRefused) {
    for (const std::string value :
         {"Bearer abc", "Bearer  spaced key ", "Bearer a\tb", "Bearer \xC3\xA9", "Bearer "}) {
        EXPECT_TRUE(is_valid_header_value(value)) << value;
    }
    // The value with the NUL needs its length of 10: seven characters of "Bearer ", then a, NUL
    // and b. Without it the string would end after a and count as valid.
    for (const std::string& value :
         std::vector<std::string>{"Bearer a\nb", "Bearer a\rb", "Bearer a\r\nX-Injected: 1", "Bearer key\n",
                                  std::string("Bearer a\0b", 10), "Bearer \x7F"}) {
        EXPECT_FALSE(is_valid_header_value(value));
    }
}

}  // namespace
}  // namespace orv
