// The web service's answers are untrusted input: the presigned response
// reader, the body decoding and the rejection message must take any bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/text.h"
#include "strict_json.h"
#include "upload.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // The first line stands for the Content-Type, the rest for the body.
    const size_t newline = input.find('\n');
    const std::string_view content_type =
        newline == std::string_view::npos ? std::string_view{} : input.substr(0, newline);
    const std::string_view body = newline == std::string_view::npos ? input : input.substr(newline + 1);

    const auto parsed = orv::parse_presigned_response(body);
    // The reader would stop at a NUL or skip a byte-order mark: neither may pass.
    if (parsed && orv::strict_json_fault(body)) __builtin_trap();
    if (parsed) {
        (void)orv::upload_request_url(parsed->upload_url);
    } else if (parsed.error().message().empty()) {
        __builtin_trap();  // every refusal says why
    }
    const std::string text = orv::decode_body_text(body, content_type);
    if (!orv::is_valid_utf8(text)) __builtin_trap();
    (void)orv::upload_request_rejection(size % 600, text);
    (void)orv::upload_request_url(input);
    return 0;
}
