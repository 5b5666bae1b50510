// minisign key and signature files as the program reads them, from their base64 text as a feed or a
// build setting carries them. The key id that the program chooses a built-in key by is the id the
// updater then verifies with; the name it judges a package by is the name the signature signs; a
// base64 text decodes to what encodes back to a text of its length; a trusted comment's "file:"
// names are exactly its "file:" fields.
#include <algorithm>
#include <array>

#include "fuzz_support.h"
#include "minisign.h"
#include "updates.h"

using namespace wf;

namespace {

// Each entry is a whole public key file in base64, the form parse_public_key takes.
// signing_key_index answers with a position in this array.
const std::array<std::string, 2> kKeys = {
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgMUNBRTJCREMzNkRERDlBQgpSV1NyMmQwMjNDdXVITXpZNlY2b1dhYzkweU5lNkljWTIwcEtxVy9GUmxEVFhUc1dRUnJDVGR0dAo=",
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgNjQwNjA5QTNDQTVGRUU5ClJXVHAvcVU4bW1CQUJnckFvVlJLRTRKSjhsY2ZvN1pwaWJ4U1VzOTI3Z1RSZ2V4bmRtTncxNlhDCg==",
};
// The check in trusted_comment spells this platform out again, with its length of 13, so the three
// must change together.
constexpr std::string_view kPlatform = "linux-x86_64";

// Lowers ASCII letters only, whatever the locale, and keeps the length, so offsets found in the
// result also fit the original.
std::string lowered(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

std::string trimmed(std::string_view s) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return std::string(s);
}

// Lengths are compared, not texts, because two texts can stand for the same bytes: a decoder that
// ignores unused low bits reads "QR==" as it reads "QQ==", and both encode back to four
// characters.
void base64(std::string_view text) {
    auto bytes = minisign::base64_decode(text);
    if (!bytes) return;
    const std::string decoded(bytes->begin(), bytes->end());
    const std::string again = minisign::base64_encode(decoded);
    // Only whitespace at the ends is discounted. Unpadded "QQ", if it were taken, would come back
    // as four characters against two and break this.
    fuzz::require(again.size() == trimmed(text).size(), "base64: encodes back to its length");
    auto round = minisign::base64_decode(again);
    fuzz::require(round && *round == *bytes, "base64: decodes what it encodes");
    // Any bytes at all go through.
    auto raw = minisign::base64_decode(minisign::base64_encode(text));
    fuzz::require(raw && std::string(raw->begin(), raw->end()) == text, "base64: any bytes round-trip");
}

// The input is the file's own text, encoded here, so the fuzzer reaches the key parser without
// having to find valid base64 first.
void public_key(std::string_view file) {
    const std::string b64 = minisign::base64_encode(file);
    auto key = minisign::parse_public_key(b64);
    auto direct = minisign::parse_public_key_file(file);
    // Also lets the code below use direct after testing key alone.
    fuzz::require(key.has_value() == direct.has_value(), "key: its base64 reads as the file does");
    if (!key) return;
    fuzz::require(key->id == direct->id && key->key == direct->key, "key: the same key either way");
    // The id the program picks a built-in key by.
    if (!valid_utf8(file)) return;
    auto line = minisign_second_line(b64);
    fuzz::require(line.has_value(), "key: a key has a second line");
    // 42 bytes is the decoded key line: 2 of algorithm, 8 of key id, 32 of Ed25519 key.
    auto id = minisign_key_id(*line, 42, {"Ed"});
    fuzz::require(id && *id == key->id, "key: the chosen id is the verifying key's");
}

void signature(std::string_view file) {
    const std::string b64 = minisign::base64_encode(file);
    auto sig = minisign::parse_signature(b64);
    auto direct = minisign::parse_signature_file(file);
    fuzz::require(sig.has_value() == direct.has_value(), "signature: its base64 reads as the file does");
    // Asked before sig is tested, so that the key choice also runs on files the parser refuses.
    const auto index = signing_key_index(b64, kKeys, kPlatform);
    if (sig) {
        fuzz::require(sig->trusted_comment.find('\n') == std::string::npos, "signature: the comment is one line");
        if (valid_utf8(file)) {
            auto line = minisign_second_line(b64);
            // 74 bytes is 2 of algorithm, 8 of key id and 64 of signature; "ED" marks a prehashed
            // signature, "Ed" a legacy one. The decltype call is never run: it only names the
            // result type, so a missing line gives an empty id and fails the next check.
            auto id = line ? minisign_key_id(*line, 74, {"ED", "Ed"}) : decltype(minisign_key_id("", 0, {})){};
            fuzz::require(id && *id == sig->key_id, "signature: the chosen id is the signing key's");
        }
    }
    if (!index) return;
    // Must come before kKeys is indexed, which has no bounds check of its own.
    fuzz::require(*index < kKeys.size(), "signature: a built-in key");
    auto key = minisign::parse_public_key(kKeys[*index]);
    fuzz::require(key.has_value(), "signature: the built-in key reads");
    if (!sig) return;  // the updater refuses it in its own parse
    fuzz::require(key->id == sig->key_id, "signature: the key chosen is the one that verifies");
    const auto names = minisign::signed_file_names(sig->trusted_comment);
    // With two names it would be unclear which one the package is judged by; this also guards
    // names[0] below.
    fuzz::require(names.size() == 1, "signature: one signed name");
    const std::string name = lowered(names[0]);
    fuzz::require(std::ranges::any_of(kPackagePrefixes, [&](std::string_view p) { return name.starts_with(lowered(p)); }),
                  "signature: an allowed prefix");
    fuzz::require(names_platform(names[0], kPlatform), "signature: this platform");
}

// Splits the comment at tabs a second time, independently of signed_file_names, and compares
// names, order and duplicates.
void trusted_comment(std::string_view comment) {
    const auto names = minisign::signed_file_names(comment);
    std::vector<std::string> fields;
    // "a\tfile:x\tfile:" gives the fields "a", "file:x" and "file:", hence the names "x" and "".
    // The last field has no tab after it, so it is taken before the loop ends.
    for (size_t at = 0;;) {
        const size_t tab = comment.find('\t', at);
        const std::string_view field = comment.substr(at, tab == std::string_view::npos ? tab : tab - at);
        if (field.starts_with("file:")) fields.emplace_back(field.substr(5));
        if (tab == std::string_view::npos) break;
        at = tab + 1;
    }
    fuzz::require(names == fields, "comment: the names are its file: fields");
    // "<prefix><version>_linux-x86_64", then nothing or ".": the version holds no "_".
    for (const std::string& n : names) {
        if (!names_platform(n, kPlatform)) continue;
        const std::string name = lowered(n);
        auto prefix = std::ranges::find_if(kPackagePrefixes, [&](std::string_view p) { return name.starts_with(lowered(p)); });
        fuzz::require(prefix != kPackagePrefixes.end(), "comment: a name for this platform has a prefix");
        // Starts on the prefix's last character, so a prefix ending in "_" with no version after
        // it is found too; it then fails below, where the first "_" is sought only past the
        // prefix.
        const size_t at = name.find("_linux-x86_64", prefix->size() - 1);
        // With a prefix of 4 characters and version "1.2", at is 7 and the name must end at 20 or
        // have "." there. Version "1_2" fails, as its "_" at 5 comes before at.
        fuzz::require(at != std::string::npos && name.find('_', prefix->size()) == at &&
                          (at + 13 == name.size() || name[at + 13] == '.'),
                      "comment: a name for this platform says so after its version");
    }
}

}  // namespace

// The first byte modulo 4 picks the check and the rest is its text, so reordering the cases
// changes what saved inputs test.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 4) {
        case 0: base64(text); break;
        case 1: public_key(text); break;
        case 2: signature(text); break;
        case 3: trusted_comment(text); break;
    }
    return 0;
}
