/*
 * Parses minisign public keys and signatures and checks them against a message with libsodium.
 * parse_public_key and parse_signature take the base64 of a whole file, decode it and pass the
 * text to their _file counterparts, which split it into lines and decode the base64 found there.
 * verify takes the parsed key and signature and checks two signatures: one of the message, one of
 * the trusted comment. signed_file_names only reads names out of a comment, so they prove nothing
 * until verify has succeeded for the signature that holds it.
 */
#include "minisign.h"

#include <sodium.h>

#include <algorithm>

namespace minisign {

namespace {

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";
constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

bool sodium_ready() {
    // Runs once, on the first call, even with several threads. sodium_init gives 1 when the
    // library was already set up, so only a negative value is a failure.
    static const bool ok = sodium_init() >= 0;
    return ok;
}

// "=" is not in the alphabet and gives -1, which is how padding in a wrong place is refused.
int sextet(char c) {
    const size_t at = kAlphabet.find(c);
    return at == std::string_view::npos ? -1 : int(at);
}

bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The array's size sets how many bytes are copied; the caller must have checked that `bytes`
// reaches from + N.
template <size_t N>
void copy_into(std::array<uint8_t, N>& out, const std::vector<uint8_t>& bytes, size_t from) {
    std::copy_n(bytes.begin() + std::ptrdiff_t(from), N, out.begin());
}

std::expected<std::string, std::string> decoded_text(std::string_view base64_of_file) {
    auto bytes = base64_decode(base64_of_file);
    if (!bytes) return fail(bytes.error());
    return std::string(bytes->begin(), bytes->end());
}

}  // namespace

std::expected<std::vector<uint8_t>, std::string> base64_decode(std::string_view text) {
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    // Only space at both ends has been trimmed, so a line break inside the text is refused. Empty
    // text decodes to no bytes and is not an error.
    if (text.size() % 4 != 0) return fail("base64 length is not a multiple of 4");
    std::vector<uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    for (size_t at = 0; at < text.size(); at += 4) {
        const bool last = at + 4 == text.size();
        const std::string_view group = text.substr(at, 4);
        size_t pad = 0;
        // Padding counts only at the end of the last group. "TWE=" has pad 1: the values 19, 22, 4
        // and 0 make 0x4D6100, of which the first two bytes, "Ma", are kept.
        if (last && group[3] == '=') pad = group[2] == '=' ? 2 : 1;
        uint32_t bits = 0;
        for (size_t i = 0; i < 4; ++i) {
            const int v = i < 4 - pad ? sextet(group[i]) : 0;
            if (v < 0) return fail("not base64");
            bits = (bits << 6) | uint32_t(v);
        }
        out.push_back(uint8_t(bits >> 16));
        if (pad < 2) out.push_back(uint8_t(bits >> 8));
        if (pad < 1) out.push_back(uint8_t(bits));
    }
    return out;
}

std::string base64_encode(std::string_view bytes) {
    // The length from libsodium includes the NUL: two bytes need 5 characters here, of which 4
    // remain.
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
}

// The lines are views into `text`, which must outlive them. "a\r\nb\n" gives "a" and "b": a final
// line feed adds no empty line, and "\r" is dropped only before a line feed.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const size_t lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (lf == std::string_view::npos) break;
        text.remove_prefix(lf + 1);
    }
    return lines;
}

std::expected<PublicKey, std::string> parse_public_key_file(std::string_view file) {
    const auto lines = lines_of(file);
    if (lines.size() < 2 || !lines[0].starts_with(kUntrusted)) return fail("not a minisign public key");
    auto bytes = base64_decode(lines[1]);
    // The length is tested before the bytes are looked at. The 42 bytes are two letters, an 8-byte
    // key id and a 32-byte key, hence the offsets 2 and 10 below.
    if (!bytes || bytes->size() != 42 || (*bytes)[0] != 'E' || (*bytes)[1] != 'd')
        return fail("not a minisign public key");
    PublicKey key;
    copy_into(key.id, *bytes, 2);
    copy_into(key.key, *bytes, 10);
    return key;
}

std::expected<PublicKey, std::string> parse_public_key(std::string_view base64_of_file) {
    auto text = decoded_text(base64_of_file);
    if (!text) return fail(text.error());
    return parse_public_key_file(*text);
}

std::expected<Signature, std::string> parse_signature_file(std::string_view file) {
    const auto lines = lines_of(file);
    if (lines.size() < 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted))
        return fail("not a minisign signature");
    auto line = base64_decode(lines[1]);
    // The 74 bytes are two letters, the 8-byte key id and a 64-byte signature. A "D" as second
    // letter means that the message's hash was signed, a "d" the message itself.
    if (!line || line->size() != 74 || (*line)[0] != 'E' || ((*line)[1] != 'd' && (*line)[1] != 'D'))
        return fail("not a minisign signature");
    auto global = base64_decode(lines[3]);
    if (!global || global->size() != 64) return fail("not a minisign signature");
    Signature sig;
    sig.prehashed = (*line)[1] == 'D';
    copy_into(sig.key_id, *line, 2);
    copy_into(sig.signature, *line, 10);
    // Kept byte for byte without its prefix, since verify needs exactly the text that was signed.
    sig.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
    copy_into(sig.global, *global, 0);
    return sig;
}

std::expected<Signature, std::string> parse_signature(std::string_view base64_of_file) {
    auto text = decoded_text(base64_of_file);
    if (!text) return fail(text.error());
    return parse_signature_file(*text);
}

// Fields are separated by tabs: "timestamp:1\tfile:a.tar" gives "a.tar". Several "file:" fields
// give several names in their order, and none gives an empty list.
std::vector<std::string> signed_file_names(std::string_view comment) {
    std::vector<std::string> names;
    for (;;) {
        const size_t tab = comment.find('\t');
        const std::string_view field = comment.substr(0, tab);
        if (field.starts_with("file:")) names.emplace_back(field.substr(5));
        if (tab == std::string_view::npos) return names;
        comment.remove_prefix(tab + 1);
    }
}

std::expected<void, std::string> verify(const PublicKey& key, const Signature& sig, std::string_view message) {
    if (!sodium_ready()) return fail("no crypto library");
    // The id only tells which key was meant and gives a clearer error; the proof is in the
    // signature checks below.
    if (key.id != sig.key_id) return fail("signed with another key");
    auto data = reinterpret_cast<const unsigned char*>(message.data());
    unsigned long long size = message.size();
    // Declared outside the branch because `data` may point into it until the signature is checked.
    std::array<uint8_t, crypto_generichash_BYTES_MAX> digest;
    if (sig.prehashed) {
        crypto_generichash(digest.data(), digest.size(), data, size, nullptr, 0);
        data = digest.data();
        size = digest.size();
    }
    if (crypto_sign_verify_detached(sig.signature.data(), data, size, key.key.data()) != 0)
        return fail("bad signature");
    // The second signature covers the first one's bytes followed by the comment, so a comment
    // taken from another signature does not pass.
    std::string global_message(reinterpret_cast<const char*>(sig.signature.data()), sig.signature.size());
    global_message += sig.trusted_comment;
    if (crypto_sign_verify_detached(sig.global.data(), reinterpret_cast<const unsigned char*>(global_message.data()),
                                    global_message.size(), key.key.data()) != 0)
        return fail("bad signature of the trusted comment");
    return {};
}

}  // namespace minisign
