// The upload tests' view of the two loopback servers that ctest starts for
// them (tools/upload-service): the development upload service and the
// scripted server with fixed answers, plus a small HTTP GET to read objects
// and the scripted server's request records back.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orv::test {

struct UploadServiceInfo {
    std::string endpoint;  // http://127.0.0.1:<port>
    std::string key;
};

struct ScriptedServerInfo {
    std::string endpoint;      // answers by scenario: <endpoint>/<scenario>/<id>/upload
    std::string other_origin;  // another origin, which records what reaches it
    unsigned dead_port = 0;    // nothing listens there
};

// Read from the fixture's files; nothing when the fixture did not start.
std::optional<UploadServiceInfo> upload_service();
std::optional<ScriptedServerInfo> scripted_server();

struct HttpReply {
    unsigned status = 0;
    std::string content_type;
    std::string body;
};
// A plain GET; nothing when no response came.
std::optional<HttpReply> http_get(const std::string& url);

// One request as the scripted server received it.
struct RecordedRequest {
    std::string origin;  // "self" or "far"
    std::string method;
    std::string path;
    std::vector<std::pair<std::string, std::string>> headers;  // as sent, in order
    std::string body;

    // Values of every header of that name (compared without case).
    std::vector<std::string> header(std::string_view name) const;
};
// Every request recorded under the id, in arrival order.
std::vector<RecordedRequest> recorded_requests(const ScriptedServerInfo& server, const std::string& id);

// An id no other test process or test uses: it keeps the records apart.
std::string unique_request_id();

}  // namespace orv::test
