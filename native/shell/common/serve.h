// What both backends share: serving a request from the asset provider under the content policy,
// the permission check, and routing one page command.
#pragma once

#include <span>

#include "shell.h"

namespace shell {

struct Response {
    int status = 200;
    std::string mime;
    std::vector<uint8_t> body;
    Headers headers;
};

std::string mime_type(std::string_view path);

// A random nonce for one served page (base64 of 16 random bytes).
std::string make_nonce();

// The served policy of a page: the base policy with script-src holding 'self', the hashes and the
// script nonce, and style-src holding the style nonce.
std::string page_policy(std::string_view base, const std::vector<std::string>& hashes,
                        std::string_view script_nonce, std::string_view style_nonce);

// Writes the nonce into every style tag whose nonce attribute holds the placeholder.
std::string insert_style_nonce(std::string html, std::string_view nonce);

// The policy of every answer that is neither a page nor a script: opened as a document (an SVG in
// a frame, say), it runs nothing and reaches nothing.
inline constexpr std::string_view kFilePolicy =
    "default-src 'none'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; sandbox";

// An address under the program's own origin: its scheme and host exactly, then a path, query,
// fragment or nothing.
bool own_origin(std::string_view uri);

// Where a window or one of its frames may go: the program's own origin, and the empty documents
// that take their parent's origin.
bool may_navigate(std::string_view uri);

// Answers a request for a URL path (query dropped) from the context's provider.
Response serve(const Context& context, std::string_view path, const std::function<void(Headers&)>& on_response);

// The commands of one of the shell's page-command sets (kShellSets); none for any other name.
std::span<const std::string_view> shell_set(std::string_view name);

bool permitted(const std::vector<Permission>& table, std::string_view label, std::string_view command);

// Runs one command from a page: the permission check, the shell's own "shell:*" commands, then
// the program's handler. Answers exactly once through inv.reply.
void route_invoke(App& app, const InvokeHandler& handler, Invocation inv);

// The most a page's command message may nest and weigh: far above any real one. Copying and
// printing a parsed value go one call deeper per level, so deeper values are never built.
constexpr size_t kMaxMessageDepth = 32;
constexpr size_t kMaxMessageBytes = 1 << 20;

// A page's command message text as {cmd, args}: an object whose "cmd" is a text; none when it is
// anything else, too long or nested too deeply.
std::optional<Json> read_command_message(std::string_view text);

// A script text that hands an event to the page API's listeners in a window; none when the
// payload nests deeper than a command message may.
std::optional<std::string> event_delivery_script(std::string_view event, const Json& payload);

}  // namespace shell
