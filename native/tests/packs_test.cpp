// Pack list verification: one table of signed texts and what each must give.
#include <gtest/gtest.h>

#include "pack_fixture.h"

using namespace wf;
using packfix::file;
using packfix::fp;
using packfix::list;
using packfix::pet;
using packfix::sign;

namespace {

// Builds pack list texts from small JSON pieces, signs them with the fixture's key and compares
// what verify_pack_list returns with the wanted refusal or acceptance. The builders feed a table
// of cases, which one test walks through, and further tests look at the parsed values and at the
// base64url coding under the signature line. Texts meant to give BadBody are signed after they are
// spoiled, so the signature holds and the body rules alone can refuse them. The pieces are joined
// as plain text without escaping, so a caller must pass valid JSON unless broken JSON is the
// point.
struct Case {
    std::string name;
    std::string text;
    std::optional<PackListRefusal> want;  // none: accepted
    // Lowest n the verifier may accept; the default 0 keeps this check out of the way in cases
    // about something else.
    uint64_t minimum = 0;
};

std::string one_pet(const std::string& p) { return "{\"dog-beagle\":" + p + "}"; }
// The comma is needed because pet() places the extra text right after its own designs.json entry
// in the base array.
std::string with_base(const std::string& entry) { return list(one_pet(pet("," + entry))); }

// n pets named p0, p1, ...
std::string many_pets(size_t n) {
    // Only the first name goes without a comma, so n = 2 gives {"p0":P,"p1":P}. The pets are
    // identical, which is allowed: paths need to be unique within one pet, and a fingerprint may
    // recur across pets with the same size.
    std::string out = "{";
    for (size_t i = 0; i < n; ++i) out += (i ? ",\"p" : "\"p") + std::to_string(i) + "\":" + pet();
    return out + "}";
}

// For n = 2 this gives [["d0",[]],["d1",[]]], so the last name is d(n-1), which "first" has to
// respect. The same files text goes into each design; with n above 1 and a file in it, one path
// would be listed twice and the pet refused for that instead.
std::string designs_array(size_t n, const std::string& files = "[]") {
    std::string out = "[";
    for (size_t i = 0; i < n; ++i) out += (i ? ",[\"d" : "[\"d") + std::to_string(i) + "\"," + files + "]";
    return out + "]";
}

// n file entries <prefix>0, <prefix>1, ..., each led by a comma.
std::string many_files(const std::string& prefix, size_t n) {
    // The entries differ in path only. Sharing one fingerprint is accepted because the size is 5
    // throughout. Callers that start an array with these entries cut the leading comma with
    // substr(1), while those that pass them to pet() keep it.
    std::string out;
    for (size_t i = 0; i < n; ++i) out += "," + file(prefix + std::to_string(i), fp('1'), 5);
    return out;
}

// The signature line with its last character replaced.
std::string bend_signature(std::string text, char last) {
    // A 64-byte signature takes 86 base64url characters, and the last one carries 2 signature bits
    // and 4 left-over bits that must be zero. Only A, Q, g and w can therefore stand there: 'B'
    // has its lowest bit set, and '+' belongs to the standard alphabet, not the URL one.
    size_t lf = text.find('\n');
    text[lf - 1] = last;
    return text;
}

// Signs once just to learn the full length, then adds the missing bytes as spaces, which JSON
// allows after the object. This lands exactly on total because the signature line has the same
// length whatever the body. The total must not be smaller than the first signed text, or the
// unsigned subtraction wraps around.
std::string pad_to(std::string body, size_t total) {
    std::string probe = sign(body);
    body.append(total - probe.size(), ' ');
    return sign(body);
}

// Each limit is tried on both sides. For 2,000 paths, designs.json + 999 base files + 1,000 design
// files are accepted, and one more base file is refused; spread over two designs, 1 + 1 + 1,000 +
// 999 = 2,001 is refused too. The path of 200 bytes is 96 + 1 + 96 + 1 + 6, with both long
// segments at their limit of 96, so the 201-byte one fails on total length alone.
std::vector<Case> cases() {
    using enum PackListRefusal;
    const std::string good = sign(list());
    const size_t lf = good.find('\n');
    const std::string sig_line = good.substr(0, lf);
    const std::string body = good.substr(lf + 1);
    auto sig_bytes = *base64url_decode(sig_line);
    // Nothing is signed again here: the real signature is cut to 63 bytes or extended to 65 with a
    // zero byte, and the body is left alone. The line remains valid base64url, so its decoded
    // length is the only fault.
    auto resigned = [&](size_t length) {
        std::vector<uint8_t> sig(length, 0);
        std::copy_n(sig_bytes.begin(), std::min(length, sig_bytes.size()), sig.begin());
        return base64url_encode(sig.data(), sig.size()) + "\n" + body;
    };
    std::string changed = good;
    // The digit sits 4 characters after the start of "t":7, so t becomes 8. The body would still
    // parse, which leaves the old signature as the one thing wrong.
    changed[changed.find("\"t\":7") + 4] = '8';

    std::array<uint8_t, 32> other_seed{};
    other_seed[0] = 99;
    // Text and layout are as good as in the accepted case; only the signing key differs, so the
    // refusal must be BadSignature.
    std::string other_key = sign_pack_list(list(), pack_secret_key_from_seed(other_seed));

    // Whole numbers are accepted only below 2^53, up to where a double holds each of them exactly.
    // So v = 2^53-1 is a proper number of an unknown version and gives UnsupportedVersion, while
    // 2^53 is not a valid v at all and gives BadBody. The list in good has n = 5, so a minimum of
    // 5 passes and 6 is Stale. Up to two "=" may close the signature line, but the signed body is
    // taken byte for byte, including any CR or blank around the object.
    std::vector<Case> c = {
        {"accepted", good, {}},
        {"empty text", "", BadFormat},
        {"no line feed", sig_line, BadFormat},
        {"63-byte signature", resigned(63), BadFormat},
        {"65-byte signature", resigned(65), BadFormat},
        {"CR before LF", sig_line + "\r\n" + body, BadFormat},
        {"blank after signature", sig_line + " \n" + body, BadFormat},
        {"one trailing =", sig_line + "=\n" + body, {}},
        {"two trailing =", sig_line + "==\n" + body, {}},
        {"= inside the line", sig_line.substr(0, 10) + "=" + sig_line.substr(10) + "\n" + body, BadFormat},
        {"standard base64 characters", bend_signature(good, '+'), BadFormat},
        {"left-over bits not zero", bend_signature(good, 'B'), BadFormat},
        {"one changed body byte", changed, BadSignature},
        {"another key", other_key, BadSignature},
        {"CR inside the body is signed", sign(list() + "\r\n"), {}},
        {"exactly 4 MiB", pad_to(list(), kPackListMaxBytes), {}},
        {"4 MiB and one byte", pad_to(list(), kPackListMaxBytes + 1), BadFormat},
        {"not JSON", sign("{\"v\":1,"), BadBody},
        {"text after the object", sign(list() + " x"), BadBody},
        {"white space around the object", sign(" \t\r\n" + list() + "\n "), {}},
        {"byte order mark before the object", sign("\xEF\xBB\xBF" + list()), BadBody},
        {"not an object", sign("[1]"), BadBody},
        {"v 2", sign(list(one_pet(pet()), R"("v":2,"n":5,"t":7)")), UnsupportedVersion},
        {"v 2^53-1", sign(list(one_pet(pet()), R"("v":9007199254740991,"n":5,"t":7)")), UnsupportedVersion},
        {"v 2^53", sign(list(one_pet(pet()), R"("v":9007199254740992,"n":5,"t":7)")), BadBody},
        {"v 0", sign(list(one_pet(pet()), R"("v":0,"n":5,"t":7)")), BadBody},
        {"v 1.0", sign(list(one_pet(pet()), R"("v":1.0,"n":5,"t":7)")), BadBody},
        {"v \"1\"", sign(list(one_pet(pet()), R"("v":"1","n":5,"t":7)")), BadBody},
        {"v -1", sign(list(one_pet(pet()), R"("v":-1,"n":5,"t":7)")), BadBody},
        {"v missing", sign(list(one_pet(pet()), R"("n":5,"t":7)")), BadBody},
        {"repeated key: the last counts", sign(list(one_pet(pet()), R"("v":2,"v":1,"n":5,"t":7)")), {}},
        {"n equal to the minimum", good, {}, 5},
        {"n below the minimum", good, Stale, 6},
        {"n 0", sign(list(one_pet(pet()), R"("v":1,"n":0,"t":7)")), BadBody},
        {"n 1e3", sign(list(one_pet(pet()), R"("v":1,"n":1e3,"t":7)")), BadBody},
        {"t missing", sign(list(one_pet(pet()), R"("v":1,"n":5)")), BadBody},
        {"other top-level keys", sign(list(one_pet(pet()), R"("v":1,"n":5,"t":7,"x":[])")), {}},
        {"no pets", sign(list("{}")), {}},
        {"pets not an object", sign(list("[]")), BadBody},
        {"512 pets", sign(list(many_pets(512))), {}},
        {"513 pets", sign(list(many_pets(513))), BadBody},
        {"pet cat-dodozir", sign(list("{\"cat-dodozir\":" + pet() + "}")), BadBody},
        {"pet id of 16", sign(list("{\"abcdefghijklmnop\":" + pet() + "}")), {}},
        {"pet id of 17", sign(list("{\"abcdefghijklmnopq\":" + pet() + "}")), BadBody},
        {"pet id beginning with -", sign(list("{\"-dog\":" + pet() + "}")), BadBody},
        {"pet id in capitals", sign(list("{\"Dog\":" + pet() + "}")), BadBody},
        {"pet not an object", sign(list("{\"dog\":[]}")), BadBody},
        {"64 designs", sign(list(one_pet(pet("", designs_array(64), "d63")))), {}},
        {"65 designs", sign(list(one_pet(pet("", designs_array(65), "d0")))), BadBody},
        {"no designs", sign(list(one_pet(pet("", "[]", "d0")))), BadBody},
        {"design pair of three", sign(list(one_pet(pet("", R"([["d0",[],1]])", "d0")))), BadBody},
        {"design name with a capital", sign(list(one_pet(pet("", R"([["Dx",[]]])", "Dx")))), BadBody},
        {"two designs of one name", sign(list(one_pet(pet("", R"([["d0",[]],["d0",[]]])", "d0")))), BadBody},
        {"first names no design", sign(list(one_pet(pet("", designs_array(2), "d2")))), BadBody},
        {"first missing", sign(list(one_pet(R"({"base":[)" + file("designs.json", fp('d'), 5) +
                                            R"(],"designs":[["d0",[]]]})"))),
         BadBody},
        {"two designs listing one path",
         sign(list(one_pet(pet("", "[[\"d0\",[" + file("a.png", fp('1'), 3) + "]],[\"d1\",[" +
                                       file("a.png", fp('2'), 3) + "]]]",
                               "d0")))),
         BadBody},
        {"base and design listing one path",
         sign(list(one_pet(pet("," + file("a.png", fp('1'), 3), "[[\"d0\",[" + file("a.png", fp('1'), 3) + "]]]",
                               "d0")))),
         BadBody},
        {"two pets listing one path with one fingerprint",
         sign(list("{\"a\":" + pet("," + file("x.glb", fp('1'), 3)) + ",\"b\":" + pet("," + file("x.glb", fp('1'), 3)) +
                   "}")),
         {}},
        {"one fingerprint with two sizes across pets",
         sign(list("{\"a\":" + pet("," + file("x.glb", fp('1'), 3)) + ",\"b\":" + pet("," + file("y.glb", fp('1'), 4)) +
                   "}")),
         BadBody},
        {"designs.json only in a folder",
         sign(list(one_pet(R"({"base":[)" + file("x/designs.json", fp('d'), 5) +
                           R"(],"designs":[["d0",[]]],"first":"d0"})"))),
         BadBody},
        {"designs.json only in a design",
         sign(list(one_pet(R"({"base":[],"designs":[["d0",[)" + file("designs.json", fp('d'), 5) +
                           R"(]]],"first":"d0"})"))),
         BadBody},
        {"size 0", sign(with_base(file("a.png", fp('1'), 0))), BadBody},
        {"size 1", sign(with_base(file("a.png", fp('1'), 1))), {}},
        {"size 2^30", sign(with_base(file("a.png", fp('1'), 1073741824))), {}},
        {"size 2^30+1", sign(with_base(file("a.png", fp('1'), 1073741825))), BadBody},
        {"size as text", sign(with_base(R"(["a.png",")" + fp('1') + R"(","5"])")), BadBody},
        {"size 5.0", sign(with_base(R"(["a.png",")" + fp('1') + R"(",5.0])")), BadBody},
        {"file entry of four", sign(with_base(R"(["a.png",")" + fp('1') + R"(",5,1])")), BadBody},
        {"fingerprint with a capital", sign(with_base(file("a.png", std::string(63, 'a') + "A", 5))), BadBody},
        {"fingerprint of 63", sign(with_base(file("a.png", std::string(63, 'a'), 5))), BadBody},
        {"path dir/file_1.glb", sign(with_base(file("dir/file_1.glb", fp('1'), 5))), {}},
        {"path of 200 bytes", sign(with_base(file(std::string(96, 'a') + "/" + std::string(96, 'b') + "/abcd.x",
                                                  fp('1'), 5))),
         {}},
        {"path of 201 bytes", sign(with_base(file(std::string(96, 'a') + "/" + std::string(96, 'b') + "/abcde.x",
                                                  fp('1'), 5))),
         BadBody},
        {"segment of 97", sign(with_base(file(std::string(97, 'a'), fp('1'), 5))), BadBody},
        // designs.json and 1,999 more paths make 2,000, counted across the base and every design.
        {"2000 paths", sign(list(one_pet(pet(many_files("b", 999), "[[\"d0\",[" + many_files("d", 1000).substr(1) + "]]]",
                                            "d0")))),
         {}},
        {"2001 paths", sign(list(one_pet(pet(many_files("b", 1000), "[[\"d0\",[" + many_files("d", 1000).substr(1) + "]]]",
                                            "d0")))),
         BadBody},
        {"2001 paths over two designs",
         sign(list(one_pet(pet(many_files("b", 1), "[[\"d0\",[" + many_files("d", 1000).substr(1) + "]],[\"d1\",[" +
                                                     many_files("e", 999).substr(1) + "]]]",
                               "d0")))),
         BadBody},
        {"2000 paths in each of two pets",
         sign(list("{\"a\":" + pet(many_files("b", 1999)) + ",\"b\":" + pet(many_files("b", 1999)) + "}")), {}},
    };
    // Fingerprint and size are valid in these entries, so the path alone causes the refusal. The
    // four backslashes in the source are two in the JSON text and a single one in the parsed path;
    // with fewer, the JSON escape would change the path being tested.
    for (std::string bad : {"", "a//b", "/a", "a/", ".a", "-a", "a.", "a/../b", "..", ".", "a\\\\b", "/etc/passwd",
                            "a/./b", "a b", "a%2fb"})
        c.push_back({"path \"" + bad + "\"", sign(with_base(file(bad, fp('1'), 5))), BadBody});
    return c;
}

}  // namespace

TEST(PackList, TableOfSignedTexts) {
    // The checks in the loop are EXPECT, not ASSERT, so one failing case does not hide the ones
    // after it. The case name in the message tells which entry failed.
    for (const Case& c : cases()) {
        auto got = verify_pack_list(c.text, packfix::key(), c.minimum);
        // The refusal must match exactly, as a text turned away for another reason would leave the
        // intended rule untested. In the message, error() is read only when there is no list,
        // since calling it on an accepted result is not allowed.
        if (c.want)
            EXPECT_TRUE(!got.has_value() && got.error() == *c.want)
                << c.name << ": wanted " << refusal_name(*c.want) << ", got "
                << (got ? "a list" : refusal_name(got.error()));
        else
            EXPECT_TRUE(got.has_value()) << c.name << ": refused as " << refusal_name(got.error());
    }
}

TEST(PackList, ParsedInListOrder) {
    // The pug is written before the boxer, and fawn before black, to tell sorted order from list
    // order. Pets come out sorted by id, so dog-boxer leads, whereas designs and files keep the
    // order of the text.
    std::string body = list("{\"dog-pug\":" +
                            pet("," + file("m/pug.glb", fp('1'), 300),
                                "[[\"fawn\",[" + file("fawn.webp", fp('2'), 20) + "]],[\"black\",[" +
                                    file("black.webp", fp('3'), 30) + "," + file("black_n.webp", fp('4'), 31) + "]]]",
                                "black") +
                            ",\"dog-boxer\":" + pet() + "}",
                            R"("v":1,"n":12,"t":99)");
    auto got = verify_pack_list(sign(body), packfix::key(), 0);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->n, 12u);
    EXPECT_EQ(got->t, 99u);
    ASSERT_EQ(got->pets.size(), 2u);
    EXPECT_EQ(got->pets.begin()->first, "dog-boxer");
    const PackPet& pug = got->pets.at("dog-pug");
    // Here "first" is the design named by the list, unlike begin()->first above, which is the map
    // key.
    EXPECT_EQ(pug.first, "black");
    // The designs.json entry was not passed in: pet() puts it at the head of the base by itself.
    EXPECT_EQ(pug.base, (std::vector<PackFile>{{"designs.json", fp('d'), 5}, {"m/pug.glb", fp('1'), 300}}));
    ASSERT_EQ(pug.designs.size(), 2u);
    EXPECT_EQ(pug.designs[0].name, "fawn");
    EXPECT_EQ(pug.designs[1].name, "black");
    EXPECT_EQ(pug.designs[1].files[1], (PackFile{"black_n.webp", fp('4'), 31}));
}

TEST(PackList, Base64url) {
    // These decode to 0, 1, 2, 3 and 2 bytes, covering each remainder an encoded text can have.
    // "_-8" gives FF EF and uses both characters in which the URL alphabet differs from the
    // standard one.
    for (std::string_view text : {"", "Zg", "Zm8", "Zm9v", "_-8"}) {
        auto bytes = base64url_decode(text);
        ASSERT_TRUE(bytes) << text;
        EXPECT_EQ(base64url_encode(bytes->data(), bytes->size()), text);
    }
    // Padding is accepted on input but not written by the encoder, so this text would not survive
    // the round trip above.
    EXPECT_EQ(base64url_decode("Zm9vYg=="), (std::vector<uint8_t>{'f', 'o', 'o', 'b'}));
    EXPECT_FALSE(base64url_decode("Zm9vY"));  // a remainder of one character
    // 'g' is 100000 and 'h' is 100001 in six bits. One byte uses only the top two bits of the
    // second character, so "Zh" would decode to the same "f" as "Zg"; refusing it keeps one
    // spelling per value.
    EXPECT_FALSE(base64url_decode("Zh"));     // low bits set
    EXPECT_FALSE(base64url_decode("Zm+v"));
}

TEST(PackList, AnAllZeroKeyVerifiesNothing) {
    const PackKey zero{};
    auto got = verify_pack_list(packfix::sign(packfix::list()), zero, 0);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), PackListRefusal::BadSignature);
}
