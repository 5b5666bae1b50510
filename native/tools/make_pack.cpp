// Builds a signed pack list and the pack store folder beside it from a folder of pet files.
//
//   make_pack --pets DIR --out DIR (--key-seed HEX | --key-file FILE) [--serial N] [--time T]
//
// DIR holds one folder per pet, named by its id. In a pet's folder, the files under
// designs/<name>/ belong to that design and every other file is a base file; a ".designs" file
// may give the designs' order, one name a line, the first line naming the default design
// (otherwise: by name). A pet without a designs folder gets one design "default" without files.
// Files and folders whose names begin with "." are left out; a page or script (.html, .htm, .js,
// .mjs, .svg) refuses the whole pack, as pages come only with the program, and so does a pet
// without a designs.json.
//
// The key is a 32-byte Ed25519 seed, as 64 hex digits, given inline or in a file; nothing is
// generated or kept. The serial is the list's time unless given, so a later list replaces an earlier
// one. Writes OUT/list (the whole signed text) and OUT/files/<fingerprint>, and prints the public
// key that the program must be built with (WF_PACK_LIST_KEY).
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "packs.h"
#include "sha256.h"

namespace fs = std::filesystem;
using namespace wf;

namespace {

struct Options {
    fs::path pets;
    fs::path out;
    std::string seed_hex;
    std::optional<uint64_t> serial;
    uint64_t time = 0;
};

[[noreturn]] void die(const std::string& text) {
    std::cerr << "make_pack: " << text << "\n";
    std::exit(1);
}

std::optional<std::array<uint8_t, 32>> parse_seed(std::string hex) {
    std::erase_if(hex, [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
    if (hex.size() != 64) return std::nullopt;
    std::array<uint8_t, 32> seed;
    for (size_t i = 0; i < 32; ++i) {
        unsigned v;
        if (std::sscanf(hex.substr(2 * i, 2).c_str(), "%2x", &v) != 1 || !std::isxdigit(hex[2 * i]) ||
            !std::isxdigit(hex[2 * i + 1]))
            return std::nullopt;
        seed[i] = uint8_t(v);
    }
    return seed;
}

std::string hex_of(const uint8_t* p, size_t n) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) out += {digits[p[i] >> 4], digits[p[i] & 15]};
    return out;
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) die("cannot read " + path.string());
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Copies a file into the store under its fingerprint, hashing it on the way.
PackFile store_file(const fs::path& source, const std::string& listed_path, const fs::path& files_dir) {
    std::ifstream in(source, std::ios::binary);
    fs::path part = files_dir / "incoming.part";
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    if (!in || !out) die("cannot copy " + source.string());
    Sha256 hash = sha256_start();
    std::vector<char> buf(1 << 20);
    uint64_t size = 0;
    while (in) {
        in.read(buf.data(), std::streamsize(buf.size()));
        auto n = size_t(in.gcount());
        sha256_feed(hash, std::string_view(buf.data(), n));
        out.write(buf.data(), std::streamsize(n));
        size += n;
    }
    out.close();
    if (!out) die("cannot write " + part.string());
    if (size == 0 || size > kPackFileMaxSize) die(source.string() + ": a pack file holds 1 byte to 1 GiB");
    std::string fp = sha256_hex(sha256_finish(hash));
    fs::rename(part, files_dir / fp);
    return {listed_path, fp, size};
}

bool hidden(const fs::path& relative) {
    for (const auto& part : relative)
        if (part.string().starts_with('.')) return true;
    return false;
}

PackPet make_pet(const fs::path& dir, const fs::path& files_dir) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        fs::path rel = entry.path().lexically_relative(dir);
        if (!entry.is_regular_file() || hidden(rel)) continue;
        if (pack_path_is_page(rel.generic_string()))
            die((dir / rel).string() + ": a pack holds no pages or scripts (.html, .htm, .js, .mjs, .svg)");
        found.push_back(rel);
    }
    std::sort(found.begin(), found.end());

    PackPet pet;
    std::map<std::string, std::vector<PackFile>> by_design;
    for (const fs::path& rel : found) {
        PackFile f = store_file(dir / rel, rel.generic_string(), files_dir);
        auto it = rel.begin();
        if (*it == "designs" && std::distance(rel.begin(), rel.end()) > 2)
            by_design[(++it)->string()].push_back(std::move(f));
        else
            pet.base.push_back(std::move(f));
    }

    std::vector<std::string> order;
    if (fs::exists(dir / ".designs")) {
        std::istringstream lines(read_text(dir / ".designs"));
        for (std::string line; std::getline(lines, line);)
            if (!line.empty()) order.push_back(line);
    } else {
        for (const auto& [name, files] : by_design) order.push_back(name);
    }
    if (order.empty()) order.push_back("default");
    for (const std::string& name : order) {
        auto it = by_design.find(name);
        pet.designs.push_back({name, it == by_design.end() ? std::vector<PackFile>{} : std::move(it->second)});
        if (it != by_design.end()) by_design.erase(it);
    }
    if (!by_design.empty()) die(dir.string() + ": design " + by_design.begin()->first + " is not in .designs");
    pet.first = order.front();
    return pet;
}

Options parse_args(int argc, char** argv) {
    Options o;
    o.time = uint64_t(std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count());
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) die(a + " needs a value");
            return argv[++i];
        };
        if (a == "--pets") o.pets = value();
        else if (a == "--out") o.out = value();
        else if (a == "--key-seed") o.seed_hex = value();
        else if (a == "--key-file") o.seed_hex = read_text(value());
        else if (a == "--serial") o.serial = std::stoull(value());
        else if (a == "--time") o.time = std::stoull(value());
        else die("unknown argument " + a);
    }
    if (o.pets.empty() || o.out.empty() || o.seed_hex.empty())
        die("usage: make_pack --pets DIR --out DIR (--key-seed HEX | --key-file FILE) [--serial N] [--time T]");
    return o;
}

}  // namespace

int run(int argc, char** argv) {
    Options o = parse_args(argc, argv);
    auto seed = parse_seed(o.seed_hex);
    if (!seed) die("the key seed must be 64 hex digits");
    PackSecretKey secret = pack_secret_key_from_seed(*seed);
    PackKey pub = pack_public_key(secret);

    fs::path files_dir = o.out / "files";
    fs::create_directories(files_dir);
    PackList list;
    list.n = o.serial.value_or(o.time);
    list.t = o.time;
    std::vector<fs::path> pets;
    for (const auto& entry : fs::directory_iterator(o.pets))
        if (entry.is_directory() && !hidden(entry.path().filename())) pets.push_back(entry.path());
    for (const fs::path& dir : pets) {
        std::string id = dir.filename().string();
        if (!valid_pet_id(id)) die(id + " is not a pet id");
        list.pets[id] = make_pet(dir, files_dir);
    }

    std::string text = sign_pack_list(pack_list_body(list), secret);
    // What the program would refuse is not written.
    auto check = verify_pack_list(text, pub, 0);
    if (!check) die("the list would be refused (" + std::string(refusal_name(check.error())) + ")");
    std::ofstream(o.out / "list", std::ios::binary | std::ios::trunc).write(text.data(), std::streamsize(text.size()));
    std::cout << hex_of(pub.data(), pub.size()) << "\n";
    return 0;
}

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        die(e.what());
    }
}
