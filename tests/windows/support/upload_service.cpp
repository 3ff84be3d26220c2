/*
 * Gives upload tests their server addresses and a way to check what arrived. The addresses come
 * from JSON files in the folder named by ORVINDALE_UPLOAD_SERVICE_DIR. A blocking WinHTTP GET
 * fetches stored objects, and recorded_requests uses the same GET to fetch the records for one id
 * and decode them. A test therefore takes an id from unique_request_id, uploads under it, then
 * asks for its records.
 */
#include "support/upload_service.h"

#include <windows.h>
#include <winhttp.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <cctype>

#include "base/file_io.h"
#include "base/system_text.h"
#include "support/test_env.h"

namespace orv::test {
namespace {

std::optional<nlohmann::json> read_fixture_json(const char* name) {
    const std::wstring path = windows_path_of_unix(std::string(ORVINDALE_UPLOAD_SERVICE_DIR) + "/" + name);
    auto text = read_file(path);
    if (!text) return std::nullopt;
    // With exceptions turned off, malformed text yields a discarded value, which ends up as
    // nothing, just like an unreadable file.
    auto value = nlohmann::json::parse(*text, nullptr, false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

// Each letter adds six bits, and a byte is taken whenever eight are waiting. For "TWFu", T is 19
// and W is 22, so bits is 19 * 64 + 22 = 1238 with 12 waiting; 1238 >> 4 gives 77, "M", and four
// bits stay for the next letter. Old bits shifted out at the top have already been written.
std::string base64_decode(std::string_view text) {
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        const size_t value = alphabet.find(c);
        if (value == std::string::npos) continue;  // padding
        bits = (bits << 6) | static_cast<uint32_t>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    return out;
}

// Closes its handle at scope end. http_get declares session, connection and request in that order,
// so they close in reverse, children before parents.
struct Internet {
    HINTERNET handle;
    explicit Internet(HINTERNET h) : handle(h) {}
    ~Internet() {
        if (handle) WinHttpCloseHandle(handle);
    }
    Internet(const Internet&) = delete;
    Internet& operator=(const Internet&) = delete;
};

}  // namespace

std::optional<UploadServiceInfo> upload_service() {
    auto value = read_fixture_json("service.json");
    if (!value) return std::nullopt;
    return UploadServiceInfo{value->value("endpoint", ""), value->value("key", "")};
}

std::optional<ScriptedServerInfo> scripted_server() {
    auto value = read_fixture_json("scripted.json");
    if (!value) return std::nullopt;
    // A missing key takes the default given here; the 0u also makes the port be read as an
    // unsigned number.
    return ScriptedServerInfo{value->value("endpoint", ""), value->value("far", ""),
                              value->value("dead_port", 0u)};
}

std::optional<HttpReply> http_get(const std::string& url) {
    const std::wstring wide = widen(url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    // A length of -1 asks WinHttpCrackUrl for pointers into the URL text instead of copies. They
    // are not null-terminated, hence the strings built with explicit lengths, and `wide` must stay
    // alive until then.
    parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(wide.c_str(), 0, 0, &parts)) return std::nullopt;
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    // The extra part is the query string, which has to go out with the path.
    const std::wstring path = std::wstring(parts.lpszUrlPath, parts.dwUrlPathLength) +
                              std::wstring(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    // Bypassing any proxy makes the loopback servers reachable directly.
    Internet session(WinHttpOpen(L"orvindale-tests", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                 WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session.handle) return std::nullopt;
    Internet connection(WinHttpConnect(session.handle, host.c_str(), parts.nPort, 0));
    if (!connection.handle) return std::nullopt;
    Internet request(WinHttpOpenRequest(connection.handle, L"GET", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                        WINHTTP_DEFAULT_ACCEPT_TYPES, 0));
    if (!request.handle ||
        !WinHttpSendRequest(request.handle, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0,
                            0) ||
        !WinHttpReceiveResponse(request.handle, nullptr)) {
        return std::nullopt;
    }
    HttpReply reply;
    DWORD status = 0, size = sizeof status;
    WinHttpQueryHeaders(request.handle, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                        WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
    reply.status = status;
    wchar_t type[256] = {};
    // The size is in bytes and the status query used the same variable, so it is set anew.
    size = sizeof type;
    if (WinHttpQueryHeaders(request.handle, WINHTTP_QUERY_CONTENT_TYPE, WINHTTP_HEADER_NAME_BY_INDEX, type,
                            &size, WINHTTP_NO_HEADER_INDEX)) {
        reply.content_type = narrow(type);
    }
    for (;;) {
        DWORD available = 0;
        if (!WinHttpQueryDataAvailable(request.handle, &available) || available == 0) break;
        const size_t offset = reply.body.size();
        // Room is made for the announced bytes, then cut to those read: with 100 held, 50
        // announced and 30 read, the body ends at 130.
        reply.body.resize(offset + available);
        DWORD read = 0;
        if (!WinHttpReadData(request.handle, reply.body.data() + offset, available, &read))
            return std::nullopt;
        reply.body.resize(offset + read);
        if (read == 0) break;
    }
    return reply;
}

std::vector<std::string> RecordedRequest::header(std::string_view name) const {
    auto lower = [](std::string_view text) {
        std::string out(text);
        // The cast matters because tolower is undefined for negative char values.
        for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return out;
    };
    std::vector<std::string> values;
    for (const auto& [key, value] : headers) {
        if (lower(key) == lower(name)) values.push_back(value);
    }
    return values;
}

std::vector<RecordedRequest> recorded_requests(const ScriptedServerInfo& server, const std::string& id) {
    std::vector<RecordedRequest> out;
    auto reply = http_get(server.endpoint + "/records/" + id);
    // An empty list can also mean that the records could not be fetched, not just that no request
    // arrived.
    if (!reply || reply->status != 200) return out;
    const auto list = nlohmann::json::parse(reply->body, nullptr, false);
    // This covers unparsable text too, since a discarded value is no array.
    if (!list.is_array()) return out;
    for (const auto& item : list) {
        RecordedRequest request;
        request.origin = item.value("origin", "");
        request.method = item.value("method", "");
        request.path = item.value("path", "");
        const auto& raw = item["headers"];
        // Headers come as one flat list, name then value, which keeps repeats and order; a last
        // name without a value is dropped.
        for (size_t i = 0; i + 1 < raw.size(); i += 2) {
            request.headers.emplace_back(raw[i].get<std::string>(), raw[i + 1].get<std::string>());
        }
        request.body = base64_decode(item.value("body", ""));
        out.push_back(std::move(request));
    }
    return out;
}

std::string unique_request_id() {
    static std::atomic<unsigned> counter{0};
    // The letters keep the numbers apart: process 1 at tick 23 gives "p1t23n0", process 12 at tick
    // 3 "p12t3n0".
    return "p" + std::to_string(GetCurrentProcessId()) + "t" + std::to_string(GetTickCount64()) + "n" +
           std::to_string(counter++);
}

}  // namespace orv::test
