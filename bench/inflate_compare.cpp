// The deflate codecs side by side on the sheet part of an .xlsx file: zlib, ISA-L (igzip) and
// libdeflate, inflating the part's compressed bytes and deflating its XML, with nothing else
// around them (no zip, no XML).
//
//   bench_inflate_compare FILE.xlsx [--part NAME] [--runs N] [--only "WHAT NAME"]
//
// FILE.xlsx: for instance the one `bench_table_xlsx --keep` leaves. The default part is
// xl/worksheets/sheet1.xml; --only runs one line alone (for instance "deflate isal-1"). One line
// per codec:
//   inflate zlib+crc32 best_s=0.912 best_cpu_s=0.905 mb_per_s=243.9 ratio=3.88 extra_mb=0.3
// best_s is the best wall time of N runs (default 3), best_cpu_s the best processor time (the
// figure to go by on a busy machine); mb_per_s counts inflated megabytes
// (10^6 bytes) per second in both directions; ratio is inflated / deflated size; extra_mb is
// how far the process's resident set grew over what it held before (the part's compressed
// bytes and its XML are held in memory beforehand by every codec alike). Streaming codecs work
// through 256 KiB buffers; libdeflate needs the whole input and the whole output in memory (its
// output buffer is kept from one run to the next, so its best time leaves out the page faults of
// fresh memory, which the first run pays).
//
// Then, for scale, expat parsing the same XML from memory (in 1 MiB pieces as the reader feeds
// it) with no handlers at all, and with element and text handlers that do nothing: the floor of
// the reader's parsing thread.
//
// Each codec runs in a child process of its own, so that its memory figure is its own.
#include <expat.h>
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <zip.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_common.hpp"

namespace {

constexpr std::size_t kChunk = std::size_t{1} << 18;

struct Part {
    std::vector<std::uint8_t> deflated;
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
};

Part read_part(const std::string& path, const std::string& name) {
    int err = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_RDONLY, &err);
    if (!za)
        throw std::runtime_error("cannot open " + path);
    std::unique_ptr<zip_t, void (*)(zip_t*)> guard(za, zip_discard);
    zip_stat_t st;
    if (zip_stat(za, name.c_str(), 0, &st) != 0 || st.comp_method != ZIP_CM_DEFLATE)
        throw std::runtime_error("no deflated part " + name);
    zip_file_t* f = zip_fopen(za, name.c_str(), ZIP_FL_COMPRESSED);
    if (!f)
        throw std::runtime_error("cannot open part " + name);
    Part p;
    p.deflated.resize(st.comp_size);
    const zip_int64_t n = zip_fread(f, p.deflated.data(), st.comp_size);
    zip_fclose(f);
    if (n != zip_int64_t(st.comp_size))
        throw std::runtime_error("short read of " + name);
    p.size = st.size;
    p.crc = st.crc;
    return p;
}

// Resident set size now and at its peak since the last reset, in MB.
double status_mb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::size_t k = std::strlen(key);
    while (std::getline(in, line)) {
        if (line.compare(0, k, key) == 0)
            return std::strtod(line.c_str() + k + 1, nullptr) / 1024.0;
    }
    return 0;
}

void reset_peak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

struct Outcome {
    std::uint64_t out_bytes = 0;  // inflated or deflated bytes produced
    std::uint32_t crc = 0;
};

using Codec = std::function<Outcome()>;

// Runs the codec `runs` times in a child process and prints its best time.
// Set by --only: the one measurement to run ("inflate isal+crc32", "deflate isal-1"...).
std::string g_only;

void measure(const char* what, const char* name, int runs, std::uint64_t xml_bytes,
             const Codec& codec, const Part& part, bool check_crc) {
    if (!g_only.empty() && g_only != std::string(what) + " " + name)
        return;
    kelva_bench::in_child([&] {
        reset_peak();
        const double before = status_mb("VmRSS:");
        double best = 1e30, best_cpu = 1e30;
        Outcome o;
        for (int i = 0; i < runs; ++i) {
            double cpu = 0;
            const double s = kelva_bench::seconds([&] { o = codec(); }, cpu);
            best = std::min(best, s);
            best_cpu = std::min(best_cpu, cpu);
        }
        const double extra = status_mb("VmHWM:") - before;
        const bool inflate = std::strcmp(what, "inflate") == 0;
        if (inflate && o.out_bytes != part.size)
            throw std::runtime_error(std::string(name) + ": wrong inflated size");
        if (check_crc && o.crc != part.crc)
            throw std::runtime_error(std::string(name) + ": CRC-32 differs from the entry's");
        const double ratio = inflate       ? double(o.out_bytes) / double(part.deflated.size())
                             : o.out_bytes ? double(xml_bytes) / double(o.out_bytes)
                                           : 0.0;
        std::printf("%s %-20s best_s=%.3f best_cpu_s=%.3f mb_per_s=%.1f ratio=%.2f extra_mb=%.1f\n",
                    what, name, best, best_cpu, double(xml_bytes) / 1e6 / best, ratio, extra);
    });
}

Outcome zlib_inflate(const Part& p, bool crc) {
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        throw std::runtime_error("inflateInit2");
    std::vector<std::uint8_t> out(kChunk);
    Outcome o;
    o.crc = std::uint32_t(crc32(0, nullptr, 0));
    z.next_in = const_cast<Bytef*>(p.deflated.data());
    z.avail_in = uInt(p.deflated.size());
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        z.next_out = out.data();
        z.avail_out = uInt(out.size());
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END)
            throw std::runtime_error("zlib inflate failed");
        const std::size_t n = out.size() - z.avail_out;
        o.out_bytes += n;
        if (crc)
            o.crc = std::uint32_t(crc32(o.crc, out.data(), uInt(n)));
    }
    inflateEnd(&z);
    return o;
}

Outcome isal_inflate_run(const Part& p, bool crc) {
    auto st = std::make_unique<inflate_state>();
    isal_inflate_init(st.get());
    st->crc_flag = crc ? ISAL_GZIP_NO_HDR : ISAL_DEFLATE;
    std::vector<std::uint8_t> out(kChunk);
    st->next_in = const_cast<std::uint8_t*>(p.deflated.data());
    st->avail_in = std::uint32_t(p.deflated.size());
    Outcome o;
    while (st->block_state != ISAL_BLOCK_FINISH) {
        st->next_out = out.data();
        st->avail_out = std::uint32_t(out.size());
        if (isal_inflate(st.get()) != ISAL_DECOMP_OK)
            throw std::runtime_error("isal_inflate failed");
        const std::size_t n = out.size() - st->avail_out;
        if (n == 0 && st->avail_in == 0 && st->block_state != ISAL_BLOCK_FINISH)
            throw std::runtime_error("isal_inflate: truncated stream");
        o.out_bytes += n;
    }
    o.crc = st->crc;
    return o;
}

Outcome libdeflate_inflate(const Part& p, bool crc) {
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    // Whole output in memory, kept from run to run so that the best run is not the kernel
    // handing out fresh pages.
    static std::vector<std::uint8_t> out;
    out.resize(p.size);
    std::size_t n = 0;
    const auto rc = libdeflate_deflate_decompress(d, p.deflated.data(), p.deflated.size(),
                                                  out.data(), out.size(), &n);
    libdeflate_free_decompressor(d);
    if (rc != LIBDEFLATE_SUCCESS)
        throw std::runtime_error("libdeflate inflate failed");
    Outcome o{n, 0};
    if (crc)
        o.crc = libdeflate_crc32(0, out.data(), n);
    return o;
}

Outcome zlib_deflate(const std::vector<std::uint8_t>& xml, int level) {
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    std::vector<std::uint8_t> out(kChunk);
    Outcome o;
    // Fed in pieces as the writer feeds it.
    for (std::size_t at = 0;;) {
        const std::size_t n = std::min(kChunk, xml.size() - at);
        z.next_in = const_cast<Bytef*>(xml.data() + at);
        z.avail_in = uInt(n);
        at += n;
        const int flush = at == xml.size() ? Z_FINISH : Z_NO_FLUSH;
        int rc = Z_OK;
        do {
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            rc = deflate(&z, flush);
            o.out_bytes += out.size() - z.avail_out;
        } while (z.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
        if (flush == Z_FINISH)
            break;
    }
    deflateEnd(&z);
    return o;
}

Outcome isal_deflate_run(const std::vector<std::uint8_t>& xml, int level) {
    static const std::uint32_t kLevelBuf[] = {0, ISAL_DEF_LVL1_DEFAULT, ISAL_DEF_LVL2_DEFAULT,
                                              ISAL_DEF_LVL3_DEFAULT};
    auto z = std::make_unique<isal_zstream>();
    isal_deflate_init(z.get());
    std::vector<std::uint8_t> level_buf(kLevelBuf[level]);
    z->level = std::uint32_t(level);
    z->level_buf = level_buf.data();
    z->level_buf_size = std::uint32_t(level_buf.size());
    std::vector<std::uint8_t> out(kChunk);
    Outcome o;
    for (std::size_t at = 0;;) {
        const std::size_t n = std::min(kChunk, xml.size() - at);
        z->next_in = const_cast<std::uint8_t*>(xml.data() + at);
        z->avail_in = std::uint32_t(n);
        at += n;
        z->end_of_stream = at == xml.size();
        do {
            z->next_out = out.data();
            z->avail_out = std::uint32_t(out.size());
            if (isal_deflate(z.get()) != COMP_OK)
                throw std::runtime_error("isal_deflate failed");
            o.out_bytes += out.size() - z->avail_out;
        } while (z->avail_out == 0 || (z->end_of_stream && z->internal_state.state != ZSTATE_END));
        if (z->end_of_stream)
            break;
    }
    return o;
}

Outcome libdeflate_deflate(const std::vector<std::uint8_t>& xml, int level) {
    libdeflate_compressor* c = libdeflate_alloc_compressor(level);
    static std::vector<std::uint8_t> out;  // kept from run to run, as above
    out.resize(libdeflate_deflate_compress_bound(c, xml.size()));
    const std::size_t n =
        libdeflate_deflate_compress(c, xml.data(), xml.size(), out.data(), out.size());
    libdeflate_free_compressor(c);
    if (n == 0)
        throw std::runtime_error("libdeflate compress failed");
    return {n, 0};
}

// Parses the XML in 1 MiB pieces; `handlers`: empty element and text handlers are set.
Outcome expat_parse(const std::vector<std::uint8_t>& xml, bool handlers) {
    XML_Parser p = XML_ParserCreate(nullptr);
    if (handlers) {
        XML_SetElementHandler(
            p, [](void*, const XML_Char*, const XML_Char**) {}, [](void*, const XML_Char*) {});
        XML_SetCharacterDataHandler(p, [](void*, const XML_Char*, int) {});
    }
    const std::size_t piece = std::size_t{1} << 20;
    for (std::size_t at = 0; at < xml.size(); at += piece) {
        const std::size_t n = std::min(piece, xml.size() - at);
        if (XML_Parse(p, reinterpret_cast<const char*>(xml.data() + at), int(n),
                      at + n == xml.size()) != XML_STATUS_OK) {
            XML_ParserFree(p);
            throw std::runtime_error("expat: not well-formed");
        }
    }
    XML_ParserFree(p);
    return {xml.size(), 0};
}

}  // namespace

int main(int argc, char** argv) {
    std::string file, part = "xl/worksheets/sheet1.xml";
    int runs = 3;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--part") && i + 1 < argc) {
            part = argv[++i];
        } else if (!std::strcmp(argv[i], "--runs") && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (!std::strcmp(argv[i], "--only") && i + 1 < argc) {
            g_only = argv[++i];
        } else if (file.empty() && argv[i][0] != '-') {
            file = argv[i];
        } else {
            file.clear();
            break;
        }
    }
    if (file.empty()) {
        std::fprintf(stderr,
                     "usage: %s FILE.xlsx [--part NAME] [--runs N] [--only \"WHAT NAME\"]\n",
                     argv[0]);
        return 2;
    }
    try {
        const Part p = read_part(file, part);
        std::printf("part %s deflated=%zu inflated=%ju runs=%d\n", part.c_str(), p.deflated.size(),
                    static_cast<std::uintmax_t>(p.size), runs);
        const std::uint64_t xml_bytes = p.size;
        measure(
            "inflate", "zlib", runs, xml_bytes, [&] { return zlib_inflate(p, false); }, p, false);
        measure(
            "inflate", "zlib+crc32", runs, xml_bytes, [&] { return zlib_inflate(p, true); }, p,
            true);
        measure(
            "inflate", "isal", runs, xml_bytes, [&] { return isal_inflate_run(p, false); }, p,
            false);
        measure(
            "inflate", "isal+crc32", runs, xml_bytes, [&] { return isal_inflate_run(p, true); }, p,
            true);
        measure(
            "inflate", "libdeflate", runs, xml_bytes, [&] { return libdeflate_inflate(p, false); },
            p, false);
        measure(
            "inflate", "libdeflate+crc32", runs, xml_bytes,
            [&] { return libdeflate_inflate(p, true); }, p, true);

        // The XML itself, for the deflaters.
        std::vector<std::uint8_t> xml(p.size);
        {
            libdeflate_decompressor* d = libdeflate_alloc_decompressor();
            const auto rc = libdeflate_deflate_decompress(d, p.deflated.data(), p.deflated.size(),
                                                          xml.data(), xml.size(), nullptr);
            libdeflate_free_decompressor(d);
            if (rc != LIBDEFLATE_SUCCESS)
                throw std::runtime_error("cannot inflate the part");
        }
        const std::uint32_t xml_crc = crc32_gzip_refl(0, xml.data(), xml.size());
        if (xml_crc != p.crc)
            throw std::runtime_error("the part's CRC-32 does not match its entry");
        measure(
            "deflate", "zlib-1", runs, xml_bytes, [&] { return zlib_deflate(xml, 1); }, p, false);
        measure(
            "deflate", "zlib-6", 1, xml_bytes, [&] { return zlib_deflate(xml, 6); }, p, false);
        for (int level = 1; level <= 3; ++level) {
            const std::string name = "isal-" + std::to_string(level);
            measure(
                "deflate", name.c_str(), runs, xml_bytes,
                [&] { return isal_deflate_run(xml, level); }, p, false);
        }
        for (int level : {1, 6}) {
            const std::string name = "libdeflate-" + std::to_string(level);
            measure(
                "deflate", name.c_str(), runs, xml_bytes,
                [&] { return libdeflate_deflate(xml, level); }, p, false);
        }
        measure(
            "parse", "expat-bare", runs, xml_bytes, [&] { return expat_parse(xml, false); }, p,
            false);
        measure(
            "parse", "expat-handlers", runs, xml_bytes, [&] { return expat_parse(xml, true); }, p,
            false);
        measure(
            "crc32", "zlib", runs, xml_bytes,
            [&] {
                return Outcome{0, std::uint32_t(crc32(0, xml.data(), uInt(xml.size())))};
            },
            p, true);
        measure(
            "crc32", "isal", runs, xml_bytes,
            [&] {
                return Outcome{0, crc32_gzip_refl(0, xml.data(), xml.size())};
            },
            p, true);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
    return 0;
}
