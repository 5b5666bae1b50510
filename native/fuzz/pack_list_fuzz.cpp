// Pack-list verification with arbitrary text, and with arbitrary bodies signed by a key made at
// start-up, so the body rules are reached. A list taken holds only what the rules allow and reads
// back the same from its own signed body; a list is never taken below its minimum serial.
#include <sodium.h>

#include <set>

#include "fuzz_support.h"
#include "packs.h"

using namespace wf;

namespace {

const PackSecretKey& secret() {
    static const PackSecretKey key = [] {
        std::array<uint8_t, 32> seed;
        if (sodium_init() < 0) std::abort();
        randombytes_buf(seed.data(), seed.size());
        return pack_secret_key_from_seed(seed);
    }();
    return key;
}

void require_files(const std::vector<PackFile>& files) {
    std::set<std::string> paths;
    for (const PackFile& f : files) {
        fuzz::require(valid_fingerprint(f.fingerprint), "every fingerprint is 64 lowercase hex digits");
        fuzz::require(!pack_path_is_page(f.path), "no page or script is listed");
        fuzz::require(f.size <= kPackFileMaxSize, "no file above the size bound");
        fuzz::require(!f.path.empty(), "no empty path");
    }
}

void require_sound(const PackList& list, std::string_view text, const PackKey& key) {
    for (const auto& [id, pet] : list.pets) {
        fuzz::require(valid_pet_id(id), "every pet id is valid");
        require_files(pet.base);
        bool first_found = false;
        for (const PackDesign& d : pet.designs) {
            require_files(d.files);
            first_found |= d.name == pet.first;
        }
        fuzz::require(first_found, "the first design is one of the pet's designs");
    }
    // Its own body, signed again, gives the same list.
    const std::string body = pack_list_body(list);
    auto again = verify_pack_list(sign_pack_list(body, secret()), key, 0);
    fuzz::require(again.has_value() && pack_list_body(*again) == body, "a taken list reads back from its body");
    // The same text is stale above its serial.
    if (list.n < UINT64_MAX) {
        auto stale = verify_pack_list(text, key, list.n + 1);
        fuzz::require(!stale && stale.error() == PackListRefusal::Stale, "a list below the minimum is stale");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const PackKey key = pack_public_key(secret());
    // Raw: the fuzzer's text as it stands. Signed: the fuzzer's text as the body of a good signature.
    const std::string text = (data[0] & 1) ? sign_pack_list(rest, secret()) : std::string(rest);
    auto list = verify_pack_list(text, key, 0);
    if (list) require_sound(*list, text, key);
    return 0;
}
