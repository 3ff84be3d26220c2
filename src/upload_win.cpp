// The upload's two requests over WinHTTP, with the system's TLS and proxy
// settings. Several guards here are the client's own because WinHTTP (under
// Wine at least) does not give them: header values are checked for line
// breaks before sending, the authorised request follows no redirect (the
// Authorization header would otherwise be forwarded to the redirect's host),
// and the wait for the response head has its own time-out option.
#include <windows.h>
#include <winhttp.h>

#include <string>
#include <utility>
#include <vector>

#include "upload.h"
#include "win_handle.h"
#include "win_util.h"

namespace orv {
namespace {

// Two minutes, applied to each phase separately (resolving, connecting, sending, receiving,
// waiting for the head), so a whole upload may take longer.
constexpr DWORD TIMEOUT_MS = 120'000;

// Tells UniqueHandle which value means "no handle" and how to close one. WinHTTP reports failure
// with a null handle, not with INVALID_HANDLE_VALUE.
struct InternetTraits {
    using pointer = HINTERNET;
    static pointer invalid() noexcept { return nullptr; }
    static void close(pointer h) noexcept { WinHttpCloseHandle(h); }
};
using UniqueInternet = UniqueHandle<InternetTraits>;

// Each message spells out the number of its own constant, so a new case must keep the two in step.
// Codes not listed go to system_error_text.
std::string winhttp_error_text(DWORD code) {
    switch (code) {
        case ERROR_WINHTTP_TIMEOUT: return "the operation timed out (os error 12002)";
        case ERROR_WINHTTP_INTERNAL_ERROR: return "internal error of the HTTP client (os error 12004)";
        case ERROR_WINHTTP_INVALID_URL: return "the URL is invalid (os error 12005)";
        case ERROR_WINHTTP_UNRECOGNIZED_SCHEME:
            return "the URL's scheme is not http or https (os error 12006)";
        case ERROR_WINHTTP_NAME_NOT_RESOLVED:
            return "the server name could not be resolved (os error 12007)";
        case ERROR_WINHTTP_OPERATION_CANCELLED: return "the operation was cancelled (os error 12017)";
        case ERROR_WINHTTP_CANNOT_CONNECT: return "could not connect to the server (os error 12029)";
        case ERROR_WINHTTP_CONNECTION_ERROR:
            return "the connection to the server was reset or ended (os error 12030)";
        case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
            return "the server's certificate has expired or is not yet valid (os error 12037)";
        case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
            return "the server's certificate is for another name (os error 12038)";
        case ERROR_WINHTTP_SECURE_INVALID_CA:
            return "the server's certificate is not from a trusted authority (os error 12045)";
        case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
            return "the server's response could not be understood (os error 12152)";
        case ERROR_WINHTTP_REDIRECT_FAILED: return "a redirect could not be followed (os error 12156)";
        case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
            return "the secure (TLS) channel failed (os error 12157)";
        case ERROR_WINHTTP_SECURE_INVALID_CERT:
            return "the server's certificate is invalid (os error 12169)";
        case ERROR_WINHTTP_SECURE_CERT_REVOKED:
            return "the server's certificate has been revoked (os error 12170)";
        case ERROR_WINHTTP_SECURE_FAILURE: return "a TLS security check failed (os error 12175)";
        case ERROR_WINHTTP_HEADER_SIZE_OVERFLOW:
            return "the server's response headers are too large (os error 12181)";
        default: return system_error_text(code);
    }
}

// Must run straight after the failing call, before another API call can replace the thread's last
// error. Within a return statement it is evaluated before local handles are destroyed, so closing
// them does not disturb the code it reads.
AppError last_winhttp_error() { return AppError(winhttp_error_text(GetLastError())); }

// The first call WinHTTP refuses, with its error.
#define ORV_WINHTTP_CHECK(call)                   \
    do {                                          \
        if (!(call)) return last_winhttp_error(); \
    } while (false)

struct Header {
    std::string name;
    std::string value;
};

// A request that got its response head; the body is still to be read.
// `request` is declared last so it is closed before its connection.
struct OpenRequest {
    UniqueInternet connection;
    UniqueInternet request;
    // Stays 0 until send_request has read the status from the response head.
    unsigned status = 0;
};

// One session serves both requests of an upload. It is opened without the asynchronous flag, so
// the WinHTTP calls in this file block until they finish or time out.
Result<UniqueInternet> open_session() {
    // No agent string of our own: WinHTTP then sends no User-Agent header.
    UniqueInternet session(WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
                                       WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    // Only a rejected parameter leads to the second attempt; another failure is reported as it
    // stands.
    if (!session && GetLastError() == ERROR_INVALID_PARAMETER) {
        // Systems before Windows 8.1 know only the default proxy settings.
        session.reset(WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                  WINHTTP_NO_PROXY_BYPASS, 0));
    }
    if (!session) return last_winhttp_error();
    ORV_WINHTTP_CHECK(WinHttpSetTimeouts(session.get(), TIMEOUT_MS, TIMEOUT_MS, TIMEOUT_MS, TIMEOUT_MS));
    return session;
}

// Success means that a response head arrived, whatever its status: a 404 is still a result, and
// the caller must test the status. The session must stay open while the returned request is in
// use. The body is only viewed, so it must stay valid until this returns.
Result<OpenRequest> send_request(HINTERNET session, const wchar_t* method, const std::string& url,
                                 const std::vector<Header>& headers, std::span<const uint8_t> body,
                                 bool follow_redirects) {
    // WinHTTP would split a value at a line break and send the rest as a
    // header of its own: refuse before anything goes out.
    for (const Header& header : headers) {
        if (!is_valid_header_value(header.value)) {
            // The message names the header but leaves out its value, which for Authorization
            // contains the API key.
            return AppError("the " + header.name +
                            " header value holds a line break or another control character, so "
                            "the request was not sent");
        }
    }
    // WinHTTP takes the body length as a DWORD. This check keeps the cast further down exact;
    // without it a body of 2^32 + 5 bytes would be announced as 5.
    if (body.size() > MAXDWORD) return AppError("the request body is larger than 4 GiB");

    const std::wstring wide_url = widen(url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    // A length of -1 with a null pointer asks WinHttpCrackUrl to point into the given string
    // instead of copying. The parts are therefore valid only while wide_url is, and they are not
    // null-terminated, so they must be read with their lengths.
    parts.dwSchemeLength = static_cast<DWORD>(-1);
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (wide_url.empty() || !WinHttpCrackUrl(wide_url.c_str(), 0, 0, &parts)) {
        return AppError("the address \"" + url + "\" is not a valid URL");
    }
    if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) {
        return AppError("the address \"" + url + "\" is not an http or https URL");
    }
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
    // The query is split off as extra info and has to be joined on again: "/a/b" and "?x=1" become
    // "/a/b?x=1". A presigned address carries its signature there, so storage would refuse the PUT
    // without it.
    path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (path.empty()) path = L"/";

    OpenRequest open;
    // This only records the host and port. Name resolution and connection errors show up later,
    // when the request is sent.
    open.connection.reset(WinHttpConnect(session, host.c_str(), parts.nPort, 0));
    if (!open.connection) return last_winhttp_error();
    // The secure flag has to follow the scheme, because WinHTTP does not infer TLS from the port
    // number.
    open.request.reset(WinHttpOpenRequest(open.connection.get(), method, path.c_str(), nullptr,
                                          WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                          parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0));
    if (!open.request) return last_winhttp_error();
    HINTERNET request = open.request.get();

    ORV_WINHTTP_CHECK(WinHttpSetTimeouts(request, TIMEOUT_MS, TIMEOUT_MS, TIMEOUT_MS, TIMEOUT_MS));
    // The receive time-out above does not cover the wait for the response head.
    DWORD response_timeout = TIMEOUT_MS;
    ORV_WINHTTP_CHECK(WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT,
                                       &response_timeout, sizeof response_timeout));
    // With redirects off, a 302 comes back as an ordinary status. It lies outside 200-299, so
    // request_presigned reports it as a rejection.
    if (!follow_redirects) {
        DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
        ORV_WINHTTP_CHECK(WinHttpSetOption(request, WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy));
    }
    if (!headers.empty()) {
        std::wstring lines;
        // Each header ends in CR LF, as in "Content-Type: image/png" plus the break, which is why
        // values must not contain breaks of their own.
        for (const Header& header : headers) lines += widen(header.name + ": " + header.value) + L"\r\n";
        ORV_WINHTTP_CHECK(WinHttpAddRequestHeaders(request, lines.c_str(), static_cast<DWORD>(lines.size()),
                                                   WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE));
    }
    const DWORD length = static_cast<DWORD>(body.size());
    // WinHTTP only reads the buffer; the API just is not const-correct.
    void* data = length ? const_cast<uint8_t*>(body.data()) : WINHTTP_NO_REQUEST_DATA;
    // The two equal lengths say that the whole body is passed in this call, so no WinHttpWriteData
    // has to follow.
    ORV_WINHTTP_CHECK(WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, data, length, length, 0));
    // Waits for the response head; the status and headers cannot be queried before it succeeds.
    ORV_WINHTTP_CHECK(WinHttpReceiveResponse(request, nullptr));

    DWORD status = 0;
    DWORD size = sizeof status;
    // The number flag makes WinHTTP store the status as a DWORD instead of text, so size must be
    // that of a DWORD.
    ORV_WINHTTP_CHECK(WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                          WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX));
    open.status = status;
    return open;
}

// Asks twice: the first call has no buffer and is expected to fail while reporting the size
// needed. A response without the header fails with another error and gives the empty string, which
// decode_body_text treats as UTF-8.
std::string content_type_of(HINTERNET request) {
    DWORD size = 0;
    WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_TYPE, WINHTTP_HEADER_NAME_BY_INDEX,
                        WINHTTP_NO_OUTPUT_BUFFER, &size, WINHTTP_NO_HEADER_INDEX);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return {};
    // Sizes are in bytes, and the first includes the terminator while the one after success does
    // not. "image/png" first reports 20, giving a buffer of 11 characters, then 18, so the resize
    // leaves 9.
    std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_TYPE, WINHTTP_HEADER_NAME_BY_INDEX,
                             value.data(), &size, WINHTTP_NO_HEADER_INDEX)) {
        return {};
    }
    value.resize(size / sizeof(wchar_t));
    return narrow(value);
}

// Needs a request whose response head has arrived, and consumes the body, so it can be called once
// per request. An error part way discards what was already read.
Result<std::string> read_body_bytes(HINTERNET request) {
    std::string body;
    for (;;) {
        DWORD available = 0;
        if (!WinHttpQueryDataAvailable(request, &available)) {
            // An empty chunked body reports a too-small buffer instead of 0.
            if (GetLastError() == ERROR_INSUFFICIENT_BUFFER) break;
            return last_winhttp_error();
        }
        if (available == 0) break;
        const size_t offset = body.size();
        body.resize(offset + available);
        DWORD read = 0;
        if (!WinHttpReadData(request, body.data() + offset, available, &read)) return last_winhttp_error();
        // A read may deliver less than was announced. With 100 bytes held, 50 available and 30
        // read, the string grows to 150 and is cut back to 130, so no filler bytes remain.
        body.resize(offset + read);
        if (read == 0) break;
    }
    return body;
}

// The body decoded as text; the empty text when it cannot be read.
std::string read_body_text(HINTERNET request) {
    auto bytes = read_body_bytes(request);
    // The read error is dropped because the callers already have a refused status to report; the
    // message then simply ends in an empty body.
    if (!bytes) return {};
    return decode_body_text(*bytes, content_type_of(request));
}

bool is_success(unsigned status) { return status >= 200 && status <= 299; }

// Step one: the authorised request for a storage address. Its handles are
// closed when this returns, before the PUT starts.
Result<PresignedResponse> request_presigned(HINTERNET session, uint64_t size, UploadFormat format,
                                            const Config& config) {
    // Kept in a named variable because send_request receives only a view of its bytes. The size
    // stated here is that of the media, not of this JSON.
    const std::string body = upload_request_body(format, size);
    const std::vector<Header> headers = {
        {"Authorization", "Bearer " + config.api_key},
        {"Content-Type", "application/json"},
    };
    auto sent = send_request(session, L"POST", upload_request_url(config.api_endpoint), headers,
                             std::span(reinterpret_cast<const uint8_t*>(body.data()), body.size()),
                             /*follow_redirects=*/false);
    if (!sent) return error_with_cause("Failed to request presigned upload URL", std::move(sent).error());
    if (!is_success(sent->status)) {
        // The body is read while sent still owns the request handle, which closes when this
        // function returns.
        return upload_request_rejection(sent->status, read_body_text(sent->request.get()));
    }
    // The answer goes to the JSON parser as raw bytes, so a charset in its Content-Type plays no
    // part. The two contexts below tell a broken transfer from a malformed answer.
    auto answer = read_body_bytes(sent->request.get());
    if (!answer) {
        return error_with_cause("Failed to parse presigned response JSON",
                                std::move(answer).error().context("error reading the response body"));
    }
    auto presigned = parse_presigned_response(*answer);
    if (!presigned) {
        return error_with_cause("Failed to parse presigned response JSON",
                                std::move(presigned).error().context("error decoding the response body"));
    }
    return presigned;
}

}  // namespace

// Runs the two steps in order and stops at the first failure. The session is declared first and so
// destroyed last, after the PUT's request and connection.
Result<std::string> upload_media(std::span<const uint8_t> bytes, UploadFormat format, const Config& config) {
    auto session = open_session();
    if (!session) return std::move(session).error();

    auto presigned = request_presigned(session->get(), bytes.size(), format, config);
    if (!presigned) return std::move(presigned).error();

    // This request carries no Authorization header, so following a redirect does not pass the API
    // key on. Its Content-Type comes from the same function as the one announced in step one, so
    // the two agree.
    auto put = send_request(session->get(), L"PUT", presigned->upload_url,
                            {{"Content-Type", std::string(upload_content_type(format))}}, bytes,
                            /*follow_redirects=*/true);
    if (!put) return error_with_cause("Failed to upload binary data directly to S3", std::move(put).error());
    if (!is_success(put->status)) {
        return storage_upload_rejection(put->status, read_body_text(put->request.get()));
    }
    // The link comes from the first answer, and the body of a successful PUT is left unread.
    return std::move(presigned->url);
}

}  // namespace orv
