// minisign signatures: the strict base64 they are carried in, their public-key and signature files,
// and the check of a signature, both the plain Ed25519 form ("Ed") and the BLAKE2b-prehashed form
// ("ED"), always with the global signature over the trusted comment.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace minisign {

using KeyId = std::array<uint8_t, 8>;

// Standard base64 (RFC 4648, section 4) after trimming white space at both ends: a multiple of four
// characters, "=" only at the very end, once or twice.
std::expected<std::vector<uint8_t>, std::string> base64_decode(std::string_view text);
std::string base64_encode(std::string_view bytes);

// The lines of a file: split at line feeds, a carriage return before a line feed dropped. A final
// line feed ends the last line and starts none.
std::vector<std::string_view> lines_of(std::string_view text);

struct PublicKey {
    KeyId id{};
    std::array<uint8_t, 32> key{};
};

struct Signature {
    bool prehashed = false;  // "ED": the signed message is the BLAKE2b-512 digest of the file
    KeyId key_id{};
    std::array<uint8_t, 64> signature{};
    std::string trusted_comment;  // the text after "trusted comment: "
    std::array<uint8_t, 64> global{};
};

// A public-key file, or its base64 text (how the program carries keys): an untrusted comment line,
// then base64 of "Ed", the key id and the key.
std::expected<PublicKey, std::string> parse_public_key_file(std::string_view file);
std::expected<PublicKey, std::string> parse_public_key(std::string_view base64_of_file);

// A signature file, or its base64 text: untrusted comment, signature line, trusted comment, global
// signature.
std::expected<Signature, std::string> parse_signature_file(std::string_view file);
std::expected<Signature, std::string> parse_signature(std::string_view base64_of_file);

// The names of a trusted comment's "file:" fields, in order (its fields are separated by tabs).
std::vector<std::string> signed_file_names(std::string_view trusted_comment);

// The signature was made by this key over these bytes, and its trusted comment by the same key.
std::expected<void, std::string> verify(const PublicKey& key, const Signature& signature, std::string_view message);

}  // namespace minisign
