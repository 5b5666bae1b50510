/*
 * Turns a signed text into a checked pack list, and a list back into signed text. The text is one
 * line of base64url signature, a line feed, and a JSON body. Reading verifies the signature over
 * the raw body first, then parses the JSON, judges the version, and walks down from list to pet to
 * file entries. A single bad entry refuses the whole list, so callers get a complete list or none.
 * The writing side builds the body and signs exactly those bytes, since a changed byte would break
 * the signature.
 */
#include "packs.h"

#include <algorithm>
#include <set>

#include <sodium.h>

#ifndef WF_PACK_LIST_KEY
#define WF_PACK_LIST_KEY "0000000000000000000000000000000000000000000000000000000000000000"
#endif

namespace wf {

using nlohmann::json;

namespace {

// 9007199254740991, the top of the range in which a double holds every integer exactly, so JSON
// readers that use doubles see the same number.
constexpr uint64_t kMaxSafeInteger = (uint64_t(1) << 53) - 1;
constexpr size_t kMaxPets = 512;
constexpr size_t kMaxDesigns = 64;
// Counts the base files and the files of all designs of one pet together.
constexpr size_t kMaxPathsPerPet = 2000;
constexpr size_t kMaxPathBytes = 200;
constexpr size_t kMaxSegment = 96;

// Takes both letter cases, unlike valid_fingerprint, which wants lower case. The -1 must be ruled
// out before the result is shifted into a byte.
constexpr int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

constexpr bool valid_key_text(std::string_view hex) {
    if (hex.size() != 64) return false;
    for (char c : hex)
        if (hex_value(c) < 0) return false;
    return true;
}
// key_from_hex does not check its digits or the length of its input, so a malformed key has to
// stop the build here.
static_assert(valid_key_text(WF_PACK_LIST_KEY), "WF_PACK_LIST_KEY must be 64 hex digits");

constexpr PackKey key_from_hex(std::string_view hex) {
    PackKey key{};
    // Two digits make a byte, the high half first: "a3" gives 10 << 4 | 3 = 163.
    for (size_t i = 0; i < key.size(); ++i) key[i] = uint8_t(hex_value(hex[2 * i]) << 4 | hex_value(hex[2 * i + 1]));
    return key;
}

// sodium_init gives 0 the first time, 1 when already initialised and -1 on failure, so both 0 and
// 1 count as ready. The static runs it once, even with several threads calling.
bool sodium_ready() {
    static const bool ok = sodium_init() >= 0;
    return ok;
}

// A JSON integer in this format: written without sign, fraction or exponent.
std::optional<uint64_t> integer(const json& v) {
    // The JSON reader keeps -1 as signed and 1.0, 1e3 or a number past 64 bits as floating point,
    // so each of these fails this test.
    if (!v.is_number_unsigned()) return std::nullopt;
    return v.get<uint64_t>();
}

const json* member(const json& object, std::string_view key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// A whole number from 1 to kMaxSafeInteger; a missing member, 0 or another JSON type gives none.
std::optional<uint64_t> serial(const json& object, std::string_view key) {
    const json* v = member(object, key);
    if (!v) return std::nullopt;
    auto n = integer(*v);
    if (!n || *n < 1 || *n > kMaxSafeInteger) return std::nullopt;
    return n;
}

bool lower_alnum_dash(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }

// a-z, 0-9 and "-", not beginning with "-".
bool valid_word(std::string_view s, size_t max) {
    if (s.empty() || s.size() > max || s[0] == '-') return false;
    for (char c : s)
        if (!lower_alnum_dash(c)) return false;
    return true;
}

bool valid_segment(std::string_view s) {
    // Refusing a leading "." rules out "." and ".." as well as hidden names, so a path cannot
    // climb out of its folder. The empty test refuses "a//b", "/a" and "a/".
    if (s.empty() || s.size() > kMaxSegment || s[0] == '.' || s[0] == '-' || s.back() == '.') return false;
    for (char c : s) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
                  c == '-';
        if (!ok) return false;
    }
    return true;
}

bool valid_path(std::string_view path) {
    if (path.size() > kMaxPathBytes) return false;
    for (;;) {
        // Without a slash left, find gives npos and substr takes the whole rest, which is then the
        // last segment. "tex/fur.png" is checked as "tex", then as "fur.png".
        size_t slash = path.find('/');
        if (!valid_segment(path.substr(0, slash))) return false;
        if (slash == std::string_view::npos) return true;
        path.remove_prefix(slash + 1);
    }
}

int base64url_value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-') return 62;
    if (c == '_') return 63;
    return -1;
}

std::optional<PackPet> parse_pet(const json& value) {
    if (!value.is_object()) return std::nullopt;
    PackPet pet;
    const json* base = member(value, "base");
    if (!base) return std::nullopt;
    auto base_files = parse_pack_files(*base);
    if (!base_files) return std::nullopt;
    pet.base = std::move(*base_files);

    const json* designs = member(value, "designs");
    if (!designs || !designs->is_array() || designs->empty() || designs->size() > kMaxDesigns) return std::nullopt;
    std::set<std::string, std::less<>> names;
    for (const json& pair : *designs) {
        if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string()) return std::nullopt;
        // get_ref throws on another JSON type, so the string test has to come first.
        const auto& name = pair[0].get_ref<const std::string&>();
        // insert reports false for a name already seen, so design names are unique within a pet
        // and find_design has at most one match.
        if (!valid_word(name, 64) || !names.insert(name).second) return std::nullopt;
        auto files = parse_pack_files(pair[1]);
        if (!files) return std::nullopt;
        pet.designs.push_back({name, std::move(*files)});
    }

    const json* first = member(value, "first");
    // pet_ready looks up this design by name, so it has to be one of those just read.
    if (!first || !first->is_string() || !names.contains(first->get_ref<const std::string&>())) return std::nullopt;
    pet.first = first->get<std::string>();
    return pet;
}

// Repeated paths within the pet, and one size per fingerprint across the whole list.
bool pet_files_consistent(const PackPet& pet, std::map<std::string, uint64_t, std::less<>>& sizes) {
    // The views point into the pet's own strings, so the set may not outlive the pet. It spans
    // base and designs: a path in the base may not come back in a design.
    std::set<std::string_view> paths;
    auto walk = [&](const std::vector<PackFile>& files) {
        for (const PackFile& f : files) {
            if (!paths.insert(f.path).second) return false;
            // Files are stored by fingerprint, so one stored file serves each entry that names it.
            // With sizes 10 and 20 for the same fingerprint, one of the two entries could not pass
            // the size check in pack_file_present. The map is shared by all pets of the list.
            auto [it, fresh] = sizes.emplace(f.fingerprint, f.size);
            if (!fresh && it->second != f.size) return false;
        }
        return true;
    };
    if (!walk(pet.base)) return false;
    for (const PackDesign& d : pet.designs)
        if (!walk(d.files)) return false;
    if (paths.size() > kMaxPathsPerPet) return false;
    // Each pet must carry designs.json in its base files, not merely in a design.
    return std::ranges::any_of(pet.base, [](const PackFile& f) { return f.path == "designs.json"; });
}

}  // namespace

std::string_view refusal_name(PackListRefusal refusal) {
    switch (refusal) {
        case PackListRefusal::BadFormat: return "BadFormat";
        case PackListRefusal::BadSignature: return "BadSignature";
        case PackListRefusal::UnsupportedVersion: return "UnsupportedVersion";
        case PackListRefusal::BadBody: return "BadBody";
        case PackListRefusal::Stale: return "Stale";
    }
    // Reached when the value is none of the named refusals.
    return "?";
}

bool valid_pet_id(std::string_view id) { return valid_word(id, 16); }

// Folds ASCII capitals in the path but not in the tail, so a new tail must be written in lower
// case. "INDEX.HTML" matches, while "designs.json" does not, as it ends in "son" and not in ".js".
bool pack_path_is_page(std::string_view path) {
    auto ends_with = [&](std::string_view tail) {
        if (path.size() < tail.size()) return false;
        for (size_t i = 0; i < tail.size(); ++i) {
            char c = path[path.size() - tail.size() + i];
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
            if (c != tail[i]) return false;
        }
        return true;
    };
    return ends_with(".html") || ends_with(".htm") || ends_with(".js") || ends_with(".mjs") || ends_with(".svg");
}

// Lower case only, so a digest has a single spelling and with it a single file name.
bool valid_fingerprint(std::string_view text) {
    if (text.size() != 64) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

std::optional<std::vector<uint8_t>> base64url_decode(std::string_view text) {
    while (!text.empty() && text.back() == '=') text.remove_suffix(1);
    // One character left over carries 6 bits, too few for a byte, so no encoder produces this
    // length.
    if (text.size() % 4 == 1) return std::nullopt;
    std::vector<uint8_t> out;
    out.reserve(text.size() * 3 / 4);
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        int v = base64url_value(c);
        if (v < 0) return std::nullopt;
        // Old bits run off the top of the 32-bit value, which does no harm: at most 14 low bits
        // are still waiting to be written out.
        bits = (bits << 6) | uint32_t(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(uint8_t(bits >> count));
        }
    }
    // The 0, 2 or 4 bits left over must be zero, so bytes have one spelling apart from padding.
    // "QQ" gives 0x41, while "QR" leaves 0001 over and is refused.
    if (bits & ((1u << count) - 1)) return std::nullopt;
    return out;
}

std::string base64url_encode(const uint8_t* data, size_t size) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    uint32_t bits = 0;
    int count = 0;
    for (size_t i = 0; i < size; ++i) {
        bits = (bits << 8) | data[i];
        count += 8;
        while (count >= 6) {
            count -= 6;
            out.push_back(alphabet[(bits >> count) & 63]);
        }
    }
    // Fills the last group with zero bits and adds no "=". The byte 0x41 gives "Q" in the loop,
    // and its last two bits, 01, become 010000, again "Q".
    if (count) out.push_back(alphabet[(bits << (6 - count)) & 63]);
    return out;
}

// Each entry is [path, fingerprint, size]. An empty array is accepted and gives an empty vector,
// but a file of size 0 is refused.
std::optional<std::vector<PackFile>> parse_pack_files(const json& value) {
    if (!value.is_array()) return std::nullopt;
    std::vector<PackFile> files;
    files.reserve(value.size());
    for (const json& entry : value) {
        if (!entry.is_array() || entry.size() != 3 || !entry[0].is_string() || !entry[1].is_string()) return std::nullopt;
        const auto& path = entry[0].get_ref<const std::string&>();
        const auto& fingerprint = entry[1].get_ref<const std::string&>();
        auto size = integer(entry[2]);
        if (!valid_path(path) || !valid_fingerprint(fingerprint) || !size || *size < 1 || *size > kPackFileMaxSize)
            return std::nullopt;
        files.push_back({path, fingerprint, *size});
    }
    return files;
}

std::optional<PackList> parse_pack_list(const json& body) {
    if (!body.is_object()) return std::nullopt;
    PackList list;
    auto n = serial(body, "n");
    auto t = serial(body, "t");
    const json* pets = member(body, "pets");
    if (!n || !t || !pets || !pets->is_object() || pets->size() > kMaxPets) return std::nullopt;
    list.n = *n;
    list.t = *t;
    // Lives across the loop so that pet_files_consistent can compare sizes between pets.
    std::map<std::string, uint64_t, std::less<>> sizes;
    for (const auto& [id, value] : pets->items()) {
        // The list may not carry this pet: pet_art_ready counts it as ready without looking at any
        // list.
        if (!valid_pet_id(id) || id == "cat-dodozir") return std::nullopt;
        auto pet = parse_pet(value);
        if (!pet || !pet_files_consistent(*pet, sizes)) return std::nullopt;
        list.pets.emplace(id, std::move(*pet));
    }
    return list;
}

std::expected<PackList, PackListRefusal> verify_pack_list(std::string_view text, const PackKey& key,
                                                          uint64_t minimum) {
    using enum PackListRefusal;
    if (text.empty() || text.size() > kPackListMaxBytes) return std::unexpected(BadFormat);
    // The first line feed ends the signature; later ones belong to the body. A carriage return
    // before it is outside the base64url alphabet and gives BadFormat.
    size_t lf = text.find('\n');
    if (lf == std::string_view::npos) return std::unexpected(BadFormat);
    auto signature = base64url_decode(text.substr(0, lf));
    if (!signature || signature->size() != crypto_sign_BYTES) return std::unexpected(BadFormat);

    // The signature covers each byte after the line feed, white space included. It is checked
    // before parsing, so the JSON reader sees only signed bytes.
    std::string_view body = text.substr(lf + 1);
    if (!sodium_ready() ||
        crypto_sign_verify_detached(signature->data(), reinterpret_cast<const unsigned char*>(body.data()), body.size(),
                                    key.data()) != 0)
        return std::unexpected(BadSignature);

    // The JSON reader would skip a byte order mark; it is not white space, so it is refused here.
    if (body.starts_with("\xEF\xBB\xBF")) return std::unexpected(BadBody);
    // With exceptions turned off, a syntax error comes back as a discarded value, which the next
    // line tests.
    json doc = json::parse(body.begin(), body.end(), nullptr, false);
    if (doc.is_discarded()) return std::unexpected(BadBody);
    const json* v = doc.is_object() ? member(doc, "v") : nullptr;
    auto version = v ? integer(*v) : std::nullopt;
    if (!version || *version == 0 || *version > kMaxSafeInteger) return std::unexpected(BadBody);
    // Judged before the rest of the body, so a signed list in version 2 is reported as
    // UnsupportedVersion even if its layout would not parse here. Version 0 is BadBody.
    if (*version != 1) return std::unexpected(UnsupportedVersion);

    auto list = parse_pack_list(doc);
    if (!list) return std::unexpected(BadBody);
    // An equal serial passes: with minimum 7, a list with n = 7 is accepted and one with n = 6 is
    // Stale.
    if (list->n < minimum) return std::unexpected(Stale);
    return std::move(*list);
}

const PackKey& builtin_pack_list_key() {
    static constexpr PackKey key = key_from_hex(WF_PACK_LIST_KEY);
    return key;
}

// The same seed gives the same key pair. The public half may be dropped, because an Ed25519 secret
// key in libsodium holds it as well and pack_public_key reads it from there.
PackSecretKey pack_secret_key_from_seed(const std::array<uint8_t, 32>& seed) {
    PackKey pk;
    PackSecretKey sk;
    sodium_ready();
    crypto_sign_seed_keypair(pk.data(), sk.data(), seed.data());
    return sk;
}

PackKey pack_public_key(const PackSecretKey& secret) {
    PackKey pk;
    crypto_sign_ed25519_sk_to_pk(pk.data(), secret.data());
    return pk;
}

// The 64 signature bytes become 86 characters, followed by the line feed that verify_pack_list
// splits at. The body is appended unchanged and is not checked against the list format.
std::string sign_pack_list(std::string_view body, const PackSecretKey& secret) {
    std::array<uint8_t, crypto_sign_BYTES> sig;
    sodium_ready();
    crypto_sign_detached(sig.data(), nullptr, reinterpret_cast<const unsigned char*>(body.data()), body.size(),
                         secret.data());
    std::string text = base64url_encode(sig.data(), sig.size());
    text += '\n';
    text += body;
    return text;
}

std::string pack_list_body(const PackList& list) {
    auto files = [](const std::vector<PackFile>& fs) {
        json out = json::array();
        // Three plain values in braces become a JSON array, the [path, fingerprint, size] form
        // that parse_pack_files reads.
        for (const PackFile& f : fs) out.push_back({f.path, f.fingerprint, f.size});
        return out;
    };
    json pets = json::object();
    for (const auto& [id, pet] : list.pets) {
        json designs = json::array();
        for (const PackDesign& d : pet.designs) designs.push_back({d.name, files(d.files)});
        pets[id] = {{"base", files(pet.base)}, {"designs", designs}, {"first", pet.first}};
    }
    // The limits of parse_pack_list are not applied here, so a list that breaks them is still
    // written and refused on reading. Object keys come out sorted, so equal lists give equal bytes
    // to sign.
    return json{{"v", 1}, {"n", list.n}, {"t", list.t}, {"pets", pets}}.dump();
}

}  // namespace wf
