// The upload client: a JSON request to the web service for a presigned
// storage address, then a direct PUT of the bytes to that address. The
// request's address, body, answer reading and error messages are portable;
// the transfer itself is WinHTTP (upload_win.cpp).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/app_error.h"
#include "config.h"

namespace orv {

enum class UploadFormat { Png, Mp4, Gif };

// Each of the two requests must be over, from sending to the last byte of
// its answer, within this time.
inline constexpr std::chrono::milliseconds UPLOAD_TIME_LIMIT = std::chrono::seconds(120);

// No answer body is read past this (far above any presigned answer or
// refusal): a longer one is refused as too large.
inline constexpr size_t MAX_ANSWER_BYTES = size_t{1} << 20;

// A refusal's body is shown up to this many characters, then "…".
inline constexpr size_t MAX_SHOWN_BODY_CHARS = 500;

std::string_view upload_extension(UploadFormat format);
std::string_view upload_content_type(UploadFormat format);

// The web service's answer to the upload request.
struct PresignedResponse {
    std::string upload_url;  // where the bytes are PUT
    std::string url;         // the public link handed to the user

    friend bool operator==(const PresignedResponse&, const PresignedResponse&) = default;
};

// The endpoint trimmed of white space and trailing slashes, with "/upload"
// appended unless it already ends so.
std::string upload_request_url(std::string_view api_endpoint);

// The compact JSON object of the upload request, members in name order.
std::string upload_request_body(UploadFormat format, uint64_t size_bytes);

// Reads the answer as an object or as an array of two strings; the error
// text is the JSON reader's (or the strict-JSON check's).
Result<PresignedResponse> parse_presigned_response(std::string_view body);

// The standard reason phrase of a status code; empty when it has none.
std::string_view reason_phrase(unsigned status);

// "404 Not Found"; "599 <unknown status code>" for a code without a phrase.
std::string status_line_text(unsigned status);

// A response body as text: decoded by the charset named in the Content-Type
// (UTF-8 when none is named or the name is unknown), undecodable bytes
// replaced by U+FFFD.
std::string decode_body_text(std::string_view body, std::string_view content_type);

// The error of a refused upload request: the service's own "error" string
// when the body is a strict JSON object holding one, otherwise
// "Upload request rejected (<status>): <body>", the body shortened to
// MAX_SHOWN_BODY_CHARS characters and "…".
AppError upload_request_rejection(unsigned status, std::string_view body_text);

// The error of a refused PUT: "Direct S3 upload failed (<status>): <body>",
// the body shortened as above.
AppError storage_upload_rejection(unsigned status, std::string_view body_text);

// The error for an answer body longer than MAX_ANSWER_BYTES.
AppError answer_too_large_error();

// The error for a request that was not over within its time limit.
AppError request_time_limit_error(std::chrono::milliseconds limit);

// A readable text for the HTTP client's (WinHTTP's and Winsock's) error
// codes, ending in "(os error N)"; empty for a code it does not know.
std::string http_client_error_text(uint32_t code);

// Whether a header value may be sent as it is: no CR, LF or other control
// character (tab excepted), which would end the header line early.
bool is_valid_header_value(std::string_view value);

#ifdef _WIN32
// Uploads the bytes and returns the public link named by the web service.
// The time limit is UPLOAD_TIME_LIMIT; tests pass a shorter one.
Result<std::string> upload_media(std::span<const uint8_t> bytes, UploadFormat format, const Config& config,
                                 std::chrono::milliseconds time_limit = UPLOAD_TIME_LIMIT);
#endif

}  // namespace orv
