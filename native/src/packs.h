// The signed pack list: its verification and its parsed form. A list is taken whole or refused whole.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace wf {

inline constexpr size_t kPackListMaxBytes = 4194304;
inline constexpr uint64_t kPackFileMaxSize = uint64_t(1) << 30;

using PackKey = std::array<uint8_t, 32>;        // Ed25519 public key
using PackSecretKey = std::array<uint8_t, 64>;  // Ed25519 secret key (seed and public key)

struct PackFile {
    std::string path;         // inside the pet's folder
    std::string fingerprint;  // SHA-256 of the content, 64 lowercase hex digits
    uint64_t size = 0;
    bool operator==(const PackFile&) const = default;
};

struct PackDesign {
    std::string name;
    std::vector<PackFile> files;
};

struct PackPet {
    std::string first;  // the default design's name
    std::vector<PackFile> base;
    std::vector<PackDesign> designs;
};

struct PackList {
    uint64_t n = 0;  // serial: a newer list has a higher one
    uint64_t t = 0;
    std::map<std::string, PackPet, std::less<>> pets;  // by id, ascending byte order
};

// Lists are never changed once built; holders share them.
using PackListRef = std::shared_ptr<const PackList>;

enum class PackListRefusal { BadFormat, BadSignature, UnsupportedVersion, BadBody, Stale };
std::string_view refusal_name(PackListRefusal refusal);

// Checks size, signature line, Ed25519 signature over the body, version, body rules and the
// minimum serial, in that order. Pure.
std::expected<PackList, PackListRefusal> verify_pack_list(std::string_view text, const PackKey& key, uint64_t minimum);

std::optional<PackList> parse_pack_list(const nlohmann::json& body);
std::optional<std::vector<PackFile>> parse_pack_files(const nlohmann::json& value);
bool valid_pet_id(std::string_view id);
bool valid_fingerprint(std::string_view text);
// A path the web view would take as a page or a script (.html, .htm, .js, .mjs, .svg in any
// letter case): pack files are data only, so such a file is never packed and never served.
bool pack_path_is_page(std::string_view path);
std::optional<std::vector<uint8_t>> base64url_decode(std::string_view text);
std::string base64url_encode(const uint8_t* data, size_t size);

// The list key the program was built with.
const PackKey& builtin_pack_list_key();

// For whoever publishes lists (the pack tool, tests): a key pair from a 32-byte seed, and the
// signed text of a body: base64url signature, a line feed, the body byte for byte.
PackSecretKey pack_secret_key_from_seed(const std::array<uint8_t, 32>& seed);
PackKey pack_public_key(const PackSecretKey& secret);
std::string sign_pack_list(std::string_view body, const PackSecretKey& secret);
// The version-1 body of a list, compact JSON.
std::string pack_list_body(const PackList& list);

}  // namespace wf
