#include "upload.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdio>
#include <set>
#include <utility>

#include "base/text.h"
#include "strict_json.h"

namespace orv {

std::string_view upload_extension(UploadFormat format) {
    switch (format) {
        case UploadFormat::Png:
            return "png";
        case UploadFormat::Mp4:
            return "mp4";
        case UploadFormat::Gif:
            return "gif";
    }
    return "png";
}

std::string_view upload_content_type(UploadFormat format) {
    switch (format) {
        case UploadFormat::Png:
            return "image/png";
        case UploadFormat::Mp4:
            return "video/mp4";
        case UploadFormat::Gif:
            return "image/gif";
    }
    return "image/png";
}

// Slashes are dropped before the suffix is tested, so "host/api//" gives "host/api/upload" and
// "host/upload/" gives "host/upload" without a second suffix. An empty endpoint gives "/upload"
// alone.
std::string upload_request_url(std::string_view api_endpoint) {
    std::string_view base = trim_unicode_whitespace(api_endpoint);
    while (!base.empty() && base.back() == '/') base.remove_suffix(1);
    constexpr std::string_view suffix = "/upload";
    std::string address(base);
    if (!base.ends_with(suffix)) address += suffix;
    return address;
}

// For a PNG of 10 bytes this gives
// {"content_type":"image/png","extension":"png","get_presigned_url":true,"size_bytes":10}. Only
// the two strings pass through the JSON library, whose dump() adds the quotes and any escapes.
std::string upload_request_body(UploadFormat format, uint64_t size_bytes) {
    // Written by hand so the member order and the compact form are fixed by
    // this function, not by a JSON library's defaults.
    nlohmann::json content_type = std::string(upload_content_type(format));
    nlohmann::json extension = std::string(upload_extension(format));
    return "{\"content_type\":" + content_type.dump() + ",\"extension\":" + extension.dump() +
           ",\"get_presigned_url\":true,\"size_bytes\":" + std::to_string(size_bytes) + "}";
}

namespace {

using nlohmann::json;

const char* json_kind(const json& value) {
    switch (value.type()) {
        case json::value_t::null:
            return "null";
        case json::value_t::boolean:
            return "boolean";
        case json::value_t::string:
            return "string";
        case json::value_t::array:
            return "sequence";
        case json::value_t::object:
            return "map";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
            return "integer";
        case json::value_t::number_float:
            return "floating point";
        default:
            return "value";
    }
}

AppError response_error(std::string message) {
    return AppError(std::move(message));
}

}  // namespace

Result<PresignedResponse> parse_presigned_response(std::string_view body) {
    if (const auto fault = strict_json_fault(body))
        return response_error("invalid JSON: " + std::string(*fault));
    // The reader keeps the last of two equal keys; the callback sees every
    // key of the outermost object, so a repeated one can be refused. Other
    // members are ignored, repeated or not.
    std::set<std::string> seen;
    std::string duplicate;
    const json::parser_callback_t watch_keys = [&](int depth, json::parse_event_t event, json& parsed) {
        if (event == json::parse_event_t::key && depth == 1 && duplicate.empty()) {
            std::string key = parsed.get<std::string>();
            if (key != "upload_url" && key != "url") return true;
            if (!seen.insert(key).second) duplicate = std::move(key);
        }
        return true;
    };
    json document;
    try {
        document = json::parse(body.begin(), body.end(), watch_keys);
    } catch (const json::exception& error) {  // parse errors and number overflow alike
        std::string text = error.what();
        // Drop the library's "[json.exception.parse_error.101] " tag.
        if (const size_t tag_end = text.find("] ");
            text.starts_with("[json.") && tag_end != std::string::npos) {
            text.erase(0, tag_end + 2);
        }
        return response_error(std::move(text));
    }

    if (document.is_array()) {
        if (document.size() != 2) {
            return response_error("invalid length " + std::to_string(document.size()) +
                                  ", expected struct PresignedResponse with 2 elements");
        }
        for (size_t i = 0; i < 2; ++i) {
            if (!document[i].is_string()) {
                return response_error(std::string("invalid type: ") + json_kind(document[i]) +
                                      ", expected a string at element " + std::to_string(i) +
                                      " of struct PresignedResponse with 2 elements");
            }
        }
        return PresignedResponse{document[0].get<std::string>(), document[1].get<std::string>()};
    }
    if (!document.is_object()) {
        return response_error(std::string("invalid type: ") + json_kind(document) +
                              ", expected struct PresignedResponse");
    }
    if (!duplicate.empty()) {
        return response_error("duplicate field `" + duplicate + "` in struct PresignedResponse");
    }
    PresignedResponse response;
    for (auto [name, target] :
         {std::pair{"upload_url", &response.upload_url}, std::pair{"url", &response.url}}) {
        const auto member = document.find(name);
        if (member == document.end()) {
            return response_error(std::string("missing field `") + name + "` in struct PresignedResponse");
        }
        if (!member->is_string()) {
            return response_error(std::string("invalid type: ") + json_kind(*member) +
                                  ", expected a string for field `" + name + "` of struct PresignedResponse");
        }
        *target = member->get<std::string>();
    }
    return response;
}

// The binary search needs the table in ascending order of code, so a new row must go in at its
// numeric place.
std::string_view reason_phrase(unsigned status) {
    static constexpr std::pair<unsigned, std::string_view> table[] = {
        {100, "Continue"},
        {101, "Switching Protocols"},
        {102, "Processing"},
        {103, "Early Hints"},
        {200, "OK"},
        {201, "Created"},
        {202, "Accepted"},
        {203, "Non-Authoritative Information"},
        {204, "No Content"},
        {205, "Reset Content"},
        {206, "Partial Content"},
        {207, "Multi-Status"},
        {208, "Already Reported"},
        {226, "IM Used"},
        {300, "Multiple Choices"},
        {301, "Moved Permanently"},
        {302, "Found"},
        {303, "See Other"},
        {304, "Not Modified"},
        {305, "Use Proxy"},
        {307, "Temporary Redirect"},
        {308, "Permanent Redirect"},
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {402, "Payment Required"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "Method Not Allowed"},
        {406, "Not Acceptable"},
        {407, "Proxy Authentication Required"},
        {408, "Request Timeout"},
        {409, "Conflict"},
        {410, "Gone"},
        {411, "Length Required"},
        {412, "Precondition Failed"},
        {413, "Payload Too Large"},
        {414, "URI Too Long"},
        {415, "Unsupported Media Type"},
        {416, "Range Not Satisfiable"},
        {417, "Expectation Failed"},
        {418, "I'm a teapot"},
        {421, "Misdirected Request"},
        {422, "Unprocessable Entity"},
        {423, "Locked"},
        {424, "Failed Dependency"},
        {425, "Too Early"},
        {426, "Upgrade Required"},
        {428, "Precondition Required"},
        {429, "Too Many Requests"},
        {431, "Request Header Fields Too Large"},
        {451, "Unavailable For Legal Reasons"},
        {500, "Internal Server Error"},
        {501, "Not Implemented"},
        {502, "Bad Gateway"},
        {503, "Service Unavailable"},
        {504, "Gateway Timeout"},
        {505, "HTTP Version Not Supported"},
        {506, "Variant Also Negotiates"},
        {507, "Insufficient Storage"},
        {508, "Loop Detected"},
        {510, "Not Extended"},
        {511, "Network Authentication Required"},
    };
    const auto found = std::lower_bound(std::begin(table), std::end(table), status,
                                        [](const auto& row, unsigned code) { return row.first < code; });
    // lower_bound gives the first row not below the code, which may be a different one: 306 lands
    // on 307 and is rejected by the equality test, and 599 lands on the end.
    if (found != std::end(table) && found->first == status) return found->second;
    return {};
}

std::string status_line_text(unsigned status) {
    char code[16];
    // Codes are padded to three digits, so 7 prints as "007". The buffer has room for the ten
    // digits of the largest 32-bit value.
    std::snprintf(code, sizeof code, "%03u", status);
    const std::string_view phrase = reason_phrase(status);
    return std::string(code) + " " + std::string(phrase.empty() ? "<unknown status code>" : phrase);
}

namespace {

char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), ascii_lower);
    return out;
}

std::string_view trim_ascii(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// The value of the charset parameter of a Content-Type, lower-cased.
std::string charset_of(std::string_view content_type) {
    // The media type before the first semicolon is skipped, and the loop then takes one parameter
    // per turn. The first charset parameter decides, even if another follows.
    size_t pos = content_type.find(';');
    while (pos != std::string_view::npos) {
        std::string_view rest = content_type.substr(pos + 1);
        const size_t next = rest.find(';');
        std::string_view parameter = trim_ascii(rest.substr(0, next));
        const size_t equals = parameter.find('=');
        if (equals != std::string_view::npos &&
            lowered(trim_ascii(parameter.substr(0, equals))) == "charset") {
            std::string_view value = trim_ascii(parameter.substr(equals + 1));
            // Two characters are required so that a single quote mark is not taken as both the
            // opening and the closing one.
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
                value = value.substr(1, value.size() - 2);
            }
            return lowered(trim_ascii(value));
        }
        // next counts from the start of rest, which is pos + 1. In "a/b;x=1;charset=latin1" pos is
        // 3 and next is 3, so the new pos is 3 + 1 + 3 = 7, the second semicolon.
        pos = next == std::string_view::npos ? next : pos + 1 + next;
    }
    return {};
}

// Windows-1252, which is what the web's encoding rules read for the Latin-1
// and ASCII labels too: 0x80-0x9F are its printable characters.
std::string decode_windows_1252(std::string_view bytes) {
    // Indexed by byte minus 0x80. Some slots, such as the second (0x0081), hold the byte's own
    // value, so each byte in the range yields a character.
    static constexpr std::array<char16_t, 32> high = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes outside 0x80-0x9F equal their code point, so 0xE9 becomes U+00E9 and takes two
        // bytes in UTF-8. The output can thus outgrow the reserved size.
        append_utf8(out, byte >= 0x80 && byte < 0xA0 ? high[byte - 0x80] : char32_t{byte});
    }
    return out;
}

std::string decode_utf16(std::string_view bytes, bool big_endian) {
    std::u16string units;
    units.reserve(bytes.size() / 2);
    // Only whole pairs are read: with 5 bytes the loop handles offsets 0 and 2, and the fifth byte
    // is replaced by U+FFFD below. The pair 41 00 gives 0x0041 in little-endian order and 0x4100
    // in big-endian order.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        units += static_cast<char16_t>(big_endian ? (a << 8) | b : (b << 8) | a);
    }
    std::string out = utf16_to_utf8(units);
    if (bytes.size() % 2 != 0) out += "\xEF\xBF\xBD";  // a lone last byte
    return out;
}

}  // namespace

std::string decode_body_text(std::string_view body, std::string_view content_type) {
    const std::string charset = charset_of(content_type);
    static constexpr std::string_view single_byte_labels[] = {
        "iso-8859-1", "iso8859-1",      "iso_8859-1",   "iso88591", "iso_8859-1:1987", "latin1",
        "l1",         "iso-ir-100",     "csisolatin1",  "cp819",    "ibm819",          "us-ascii",
        "ascii",      "ansi_x3.4-1968", "windows-1252", "cp1252",   "x-cp1252"};
    if (std::find(std::begin(single_byte_labels), std::end(single_byte_labels), charset) !=
        std::end(single_byte_labels)) {
        return decode_windows_1252(body);
    }
    if (charset == "utf-16le" || charset == "utf-16") return decode_utf16(body, false);
    if (charset == "utf-16be") return decode_utf16(body, true);
    // UTF-8 by name, by default, and for names this client does not know.
    return replace_invalid_utf8(body);
}

namespace {

// A body as an error box shows it: a long one-line body would otherwise make
// the box wider than any screen.
std::string shown_body(std::string_view text) {
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // Count code points by their lead bytes (the text is valid UTF-8).
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (chars++ == MAX_SHOWN_BODY_CHARS) return std::string(text.substr(0, i)) + "\xE2\x80\xA6";
    }
    return std::string(text);
}

}  // namespace

AppError upload_request_rejection(unsigned status, std::string_view body_text) {
    if (!strict_json_fault(body_text)) {
        const json document = json::parse(body_text, nullptr, /*allow_exceptions=*/false);
        if (document.is_object()) {
            const auto error = document.find("error");
            if (error != document.end() && error->is_string()) return AppError(error->get<std::string>());
        }
    }
    return AppError("Upload request rejected (" + status_line_text(status) + "): " + shown_body(body_text));
}

AppError storage_upload_rejection(unsigned status, std::string_view body_text) {
    return AppError("Direct S3 upload failed (" + status_line_text(status) + "): " + shown_body(body_text));
}

AppError answer_too_large_error() {
    return AppError("the response body is too large (more than 1 MiB, the most an answer may hold)");
}

AppError request_time_limit_error(std::chrono::milliseconds limit) {
    const auto count = limit.count();
    const std::string span =
        count % 1000 == 0 ? std::to_string(count / 1000) + " s" : std::to_string(count) + " ms";
    return AppError("the operation timed out (the request was not over within " + span + ")");
}

std::string http_client_error_text(uint32_t code) {
    // WinHTTP's codes (ERROR_WINHTTP_*) and Winsock's time-out, which WinHTTP
    // passes on under Wine.
    static constexpr std::pair<uint32_t, std::string_view> texts[] = {
        {10060, "the operation timed out"},
        {12002, "the operation timed out"},
        {12004, "internal error of the HTTP client"},
        {12005, "the URL is invalid"},
        {12006, "the URL's scheme is not http or https"},
        {12007, "the server name could not be resolved"},
        {12017, "the operation was cancelled"},
        {12029, "could not connect to the server"},
        {12030, "the connection to the server was reset or ended"},
        {12037, "the server's certificate has expired or is not yet valid"},
        {12038, "the server's certificate is for another name"},
        {12045, "the server's certificate is not from a trusted authority"},
        {12152, "the server's response could not be understood"},
        {12156, "a redirect could not be followed"},
        {12157, "the secure (TLS) channel failed"},
        {12169, "the server's certificate is invalid"},
        {12170, "the server's certificate has been revoked"},
        {12175, "a TLS security check failed"},
        {12181, "the server's response headers are too large"},
    };
    for (const auto& [known, text] : texts) {
        if (known == code) return std::string(text) + " (os error " + std::to_string(code) + ")";
    }
    return {};
}

bool is_valid_header_value(std::string_view value) {
    return std::none_of(value.begin(), value.end(), [](char c) {
        // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would otherwise be
        // negative, compare below 0x20 and be refused.
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && byte != '\t') || byte == 0x7F;
    });
}

}  // namespace orv
