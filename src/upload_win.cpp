// The upload's two requests over WinHTTP, with the system's TLS and proxy
// settings. Several guards here are the client's own because WinHTTP (under
// Wine at least) does not give them: header values are checked for line
// breaks before sending, no request follows a redirect (the Authorization
// header would otherwise be forwarded to the redirect's host, and a PUT is
// sent on without its body), and the wait for the response head has its own
// time-out option. WinHTTP's time-outs bound each wait, not a request, so
// each request also has a watcher that ends it at its time limit; and no
// answer body is read past MAX_ANSWER_BYTES.
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/system_text.h"
#include "base/win_handle.h"
#include "upload.h"

namespace orv {
namespace {

using UniqueInternet = UniqueAny<HINTERNET, &WinHttpCloseHandle>;

std::string winhttp_error_text(DWORD code) {
    std::string text = http_client_error_text(code);
    return text.empty() ? system_error_text(code) : text;
}

AppError last_winhttp_error() {
    return AppError(winhttp_error_text(GetLastError()));
}

// The first call WinHTTP refuses, with its error.
#define ORV_WINHTTP_CHECK(call)                   \
    do {                                          \
        if (!(call)) return last_winhttp_error(); \
    } while (false)

// The same for calls under a time limit: a call made or failed after the
// watcher ended the request gives the time limit's error.
#define ORV_TIMED_CHECK(deadline, call)                         \
    do {                                                        \
        if ((deadline).expired()) return (deadline).failure(0); \
        if (!(call)) {                                          \
            const DWORD code = GetLastError();                  \
            return (deadline).failure(code);                    \
        }                                                       \
    } while (false)

struct Header {
    std::string name;
    std::string value;
};

using Clock = std::chrono::steady_clock;

// WinHTTP takes time-outs in whole milliseconds; 0 would mean "none".
DWORD timeout_ms(std::chrono::milliseconds left) {
    return static_cast<DWORD>(std::clamp<long long>(left.count(), 1, 0x7FFFFFFF));
}

void set_request_timeouts(HINTERNET request, std::chrono::milliseconds left) noexcept {
    const int ms = static_cast<int>(timeout_ms(left));
    WinHttpSetTimeouts(request, ms, ms, ms, ms);
    // The receive time-out above does not cover the wait for the response head.
    DWORD response = timeout_ms(left);
    WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &response, sizeof response);
}

// Ends a request at its time limit, however its server trickles. A watcher
// thread keeps the request's time-outs at what is left of the limit, so a
// wait that starts late still ends on time; at the limit it cuts them to a
// millisecond (under Wine a waiting call then fails at its next read) and
// closes the request handle (which cancels a waiting call on Windows).
class RequestDeadline {
public:
    RequestDeadline(HINTERNET request, std::chrono::milliseconds limit)
        : request_(request), limit_(limit), end_(Clock::now() + limit) {
        set_request_timeouts(request_, limit_);
        watcher_ = std::thread([this]() noexcept { watch(); });
    }
    RequestDeadline(const RequestDeadline&) = delete;
    RequestDeadline& operator=(const RequestDeadline&) = delete;
    ~RequestDeadline() { stop(); }

    // Ends the watcher; afterwards it touches the request no more.
    void stop() {
        {
            const std::lock_guard lock(mutex_);
            finished_ = true;
        }
        wake_.notify_one();
        if (watcher_.joinable()) watcher_.join();
    }

    bool expired() const {
        const std::lock_guard lock(mutex_);
        return expired_;
    }
    // The error for a call that failed with `code`: the time limit's own
    // once the watcher ended the request.
    AppError failure(DWORD code) const {
        if (expired()) return request_time_limit_error(limit_);
        return AppError(winhttp_error_text(code));
    }

private:
    void watch() noexcept {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (finished_) return;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end_ - Clock::now());
            if (left.count() <= 0) break;
            set_request_timeouts(request_, left);
            if (wake_.wait_for(lock, std::min(left, std::chrono::milliseconds(250)),
                               [this] { return finished_; })) {
                return;
            }
        }
        expired_ = true;
        set_request_timeouts(request_, std::chrono::milliseconds(1));
        WinHttpCloseHandle(request_);
    }

    HINTERNET request_;
    std::chrono::milliseconds limit_;
    Clock::time_point end_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool finished_ = false;
    bool expired_ = false;  // the watcher has closed the request handle
    std::thread watcher_;
};

// A request that got its response head; the body is still to be read, within
// the same time limit. The watcher stops before the request handle is closed,
// and the handle is closed before its connection.
class OpenRequest {
public:
    OpenRequest() = default;
    OpenRequest(const OpenRequest&) = delete;
    OpenRequest& operator=(const OpenRequest&) = delete;
    OpenRequest(OpenRequest&&) = default;
    OpenRequest& operator=(OpenRequest&&) = delete;
    ~OpenRequest() {
        if (deadline) {
            deadline->stop();
            if (deadline->expired()) request.release();  // the watcher closed it
        }
        request.reset();
    }

    HINTERNET handle() const { return request.get(); }

    UniqueInternet connection;
    UniqueInternet request;
    std::unique_ptr<RequestDeadline> deadline;
    // Stays 0 until send_request has read the status from the response head.
    unsigned status = 0;
};

Result<UniqueInternet> open_session() {
    // No agent string of our own: WinHTTP then sends no User-Agent header.
    UniqueInternet session(WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                                       WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session && GetLastError() == ERROR_INVALID_PARAMETER) {
        // Systems before Windows 8.1 know only the default proxy settings.
        session.reset(WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                  WINHTTP_NO_PROXY_BYPASS, 0));
    }
    if (!session) return last_winhttp_error();
    return session;
}

Result<OpenRequest> send_request(HINTERNET session, const wchar_t* method, const std::string& url,
                                 const std::vector<Header>& headers, std::span<const uint8_t> body,
                                 std::chrono::milliseconds time_limit) {
    // WinHTTP would split a value at a line break and send the rest as a
    // header of its own: refuse before anything goes out.
    for (const Header& header : headers) {
        if (!is_valid_header_value(header.value)) {
            return AppError("the " + header.name +
                            " header value holds a line break or another control character, so "
                            "the request was not sent");
        }
    }
    if (body.size() > MAXDWORD) return AppError("the request body is larger than 4 GiB");

    const std::wstring wide_url = widen(url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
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
    path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (path.empty()) path = L"/";

    OpenRequest open;
    open.connection.reset(WinHttpConnect(session, host.c_str(), parts.nPort, 0));
    if (!open.connection) return last_winhttp_error();
    open.request.reset(WinHttpOpenRequest(open.connection.get(), method, path.c_str(), nullptr,
                                          WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                          parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0));
    if (!open.request) return last_winhttp_error();
    HINTERNET request = open.request.get();

    // Neither request follows a redirect: the key must not travel to another
    // host, and a PUT sent on would go without its body, so a 3xx is reported
    // as the answer it is.
    DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    ORV_WINHTTP_CHECK(WinHttpSetOption(request, WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy));
    if (!headers.empty()) {
        std::wstring lines;
        for (const Header& header : headers) lines += widen(header.name + ": " + header.value) + L"\r\n";
        ORV_WINHTTP_CHECK(WinHttpAddRequestHeaders(request, lines.c_str(), static_cast<DWORD>(lines.size()),
                                                   WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE));
    }

    // From here on the time limit runs.
    open.deadline = std::make_unique<RequestDeadline>(request, time_limit);
    const RequestDeadline& deadline = *open.deadline;
    // The body goes out in pieces, so that the limit is looked at between
    // them however slowly the server reads.
    const DWORD length = static_cast<DWORD>(body.size());
    ORV_TIMED_CHECK(deadline, WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                                                 WINHTTP_NO_REQUEST_DATA, 0, length, 0));
    for (size_t sent = 0; sent < body.size();) {
        const DWORD piece = static_cast<DWORD>(std::min<size_t>(body.size() - sent, 64 * 1024));
        DWORD written = 0;
        ORV_TIMED_CHECK(deadline, WinHttpWriteData(request, body.data() + sent, piece, &written));
        if (written == 0) return AppError("the connection took no more of the request body");
        sent += written;
    }
    ORV_TIMED_CHECK(deadline, WinHttpReceiveResponse(request, nullptr));

    DWORD status = 0;
    DWORD size = sizeof status;
    ORV_TIMED_CHECK(
        deadline, WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                      WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX));
    open.status = status;
    return open;
}

std::string content_type_of(HINTERNET request) {
    DWORD size = 0;
    WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_TYPE, WINHTTP_HEADER_NAME_BY_INDEX,
                        WINHTTP_NO_OUTPUT_BUFFER, &size, WINHTTP_NO_HEADER_INDEX);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return {};
    std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_TYPE, WINHTTP_HEADER_NAME_BY_INDEX, value.data(),
                             &size, WINHTTP_NO_HEADER_INDEX)) {
        return {};
    }
    value.resize(size / sizeof(wchar_t));
    return narrow(value);
}

// At most MAX_ANSWER_BYTES of the body, within the request's time limit.
// `bounded` tells a body refused as too large or cut by the time limit from
// one that could not be read.
Result<std::string> read_body_bytes(const OpenRequest& open, bool& bounded) {
    const RequestDeadline& deadline = *open.deadline;
    bounded = true;
    HINTERNET request = open.handle();
    std::string body;
    for (;;) {
        DWORD available = 0;
        if (deadline.expired()) return deadline.failure(0);
        if (!WinHttpQueryDataAvailable(request, &available)) {
            const DWORD code = GetLastError();
            if (deadline.expired()) return deadline.failure(code);
            // An empty chunked body reports a too-small buffer instead of 0.
            if (code == ERROR_INSUFFICIENT_BUFFER) break;
            bounded = false;
            return deadline.failure(code);
        }
        if (available == 0) break;
        // One byte past the bound is enough to know that the body is too large.
        const size_t room = MAX_ANSWER_BYTES + 1 - body.size();
        const DWORD want = static_cast<DWORD>(std::min<size_t>(available, room));
        const size_t offset = body.size();
        body.resize(offset + want);
        DWORD read = 0;
        if (deadline.expired()) return deadline.failure(0);
        if (!WinHttpReadData(request, body.data() + offset, want, &read)) {
            const DWORD code = GetLastError();
            bounded = deadline.expired();
            return deadline.failure(code);
        }
        body.resize(offset + read);
        if (body.size() > MAX_ANSWER_BYTES) return answer_too_large_error();
        if (read == 0) break;
    }
    return body;
}

// A refusal's body decoded as text (the empty text when it cannot be read),
// or the error that ends the request: a body too large, or the time limit.
Result<std::string> read_refusal_text(const OpenRequest& open) {
    bool bounded = false;
    auto bytes = read_body_bytes(open, bounded);
    if (!bytes) {
        if (bounded) return std::move(bytes).error();
        return std::string();
    }
    return decode_body_text(*bytes, content_type_of(open.handle()));
}

bool is_success(unsigned status) {
    return status >= 200 && status <= 299;
}

// Step one: the authorised request for a storage address. Its handles are
// closed when this returns, before the PUT starts.
Result<PresignedResponse> request_presigned(HINTERNET session, uint64_t size, UploadFormat format,
                                            const Config& config, std::chrono::milliseconds time_limit) {
    const std::string body = upload_request_body(format, size);
    const std::vector<Header> headers = {
        {"Authorization", "Bearer " + config.api_key},
        {"Content-Type", "application/json"},
    };
    auto sent =
        send_request(session, L"POST", upload_request_url(config.api_endpoint), headers,
                     std::span(reinterpret_cast<const uint8_t*>(body.data()), body.size()), time_limit);
    if (!sent) return error_with_cause("Failed to request presigned upload URL", std::move(sent).error());
    if (!is_success(sent->status)) {
        auto text = read_refusal_text(*sent);
        if (!text) {
            return error_with_cause("Upload request rejected (" + status_line_text(sent->status) + ")",
                                    std::move(text).error());
        }
        return upload_request_rejection(sent->status, *text);
    }
    bool bounded = false;
    auto answer = read_body_bytes(*sent, bounded);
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

Result<std::string> upload_media(std::span<const uint8_t> bytes, UploadFormat format, const Config& config,
                                 std::chrono::milliseconds time_limit) {
    auto session = open_session();
    if (!session) return std::move(session).error();

    auto presigned = request_presigned(session->get(), bytes.size(), format, config, time_limit);
    if (!presigned) return std::move(presigned).error();

    auto put = send_request(session->get(), L"PUT", presigned->upload_url,
                            {{"Content-Type", std::string(upload_content_type(format))}}, bytes, time_limit);
    if (!put) return error_with_cause("Failed to upload binary data directly to S3", std::move(put).error());
    if (!is_success(put->status)) {
        auto text = read_refusal_text(*put);
        if (!text) {
            return error_with_cause("Direct S3 upload failed (" + status_line_text(put->status) + ")",
                                    std::move(text).error());
        }
        return storage_upload_rejection(put->status, *text);
    }
    return std::move(presigned->url);
}

}  // namespace orv
