/*
 * Tests the pieces of the HMDB page lookup. page_text renders a raw body as an escaped, quoted
 * b'…' text. field cuts a value between markers after an anchor, and metabolite_from_page uses it
 * to get the name, formula and locations. page_address and base_url_setting build the request
 * address, and CurlPageSource fetches pages over libcurl from a loopback PageServer. HMDB joins
 * fetching and parsing. The parsers work on page_text output, so markers are matched in escaped
 * text, and several cases pin down the exact offsets used when a marker is missing.
 */
#include "filtration/hmdb.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/error_of.hpp"
#include "support/page_server.hpp"

namespace kelva::hmdb {
namespace {

using test::PageServer;

}  // namespace

// Lets gtest print a Metabolite in failure messages. It sits in kelva::hmdb, outside the unnamed
// namespace, so argument-dependent lookup finds it beside the type.
void PrintTo(const Metabolite& m, std::ostream* os) {
    *os << "{" << m.name << " | " << m.formula << " | " << m.locations << "}";
}

namespace {

// Compresses a string into gzip form for GzipBodyUndone. Adding 16 to the window bits selects the
// gzip wrapper. The output is sized from deflateBound with some margin, so a single Z_FINISH call
// can finish the stream. Any failure returns an empty string, which the caller asserts against.
std::string gzip(const std::string& in) {
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    std::string out(deflateBound(&z, static_cast<uLong>(in.size())) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&z, Z_FINISH);
    // Cuts the buffer to the bytes actually produced before the stream is released.
    out.resize(z.total_out);
    deflateEnd(&z);
    return rc == Z_STREAM_END ? out : std::string();
}

// The rules these cases fix: a b prefix, then quote selection. Backslash is doubled. Tab, newline
// and carriage return get letter escapes. Every other byte below space, and every byte from 0x7f
// up, becomes \x with two lowercase hex digits. Multi-byte UTF-8 is escaped byte by byte.
TEST(HmdbPageText, EscapesEveryByteByTheRule) {
    const struct {
        std::string body;
        std::string text;
    } cases[] = {
        {"", "b''"},
        {"Glucose <td>", "b'Glucose <td>'"},
        // Quote: the apostrophe, unless the body has an apostrophe and no double quote.
        {"it's", "b\"it's\""},
        {"say \"hi\"", "b'say \"hi\"'"},
        {"it's \"x\"", "b'it\\'s \"x\"'"},
        {"'\\", "b\"'\\\\\""},
        {"a\\b", "b'a\\\\b'"},
        {"\t\n\r", "b'\\t\\n\\r'"},
        {std::string("\x00\x01\x0b\x0c\x1f", 5), "b'\\x00\\x01\\x0b\\x0c\\x1f'"},
        {" ~\x7f\x80\xff", "b' ~\\x7f\\x80\\xff'"},
        {"\xc3\xa4", "b'\\xc3\\xa4'"},  // a-umlaut in UTF-8
    };
    for (const auto& c : cases)
        EXPECT_EQ(page_text(c.body), c.text) << c.body;
}

// field finds the anchor and then the opening marker after it. The value starts right after the
// opening marker and ends at the next closing marker, or one short of the text's end when there is
// none. A missing anchor or opening marker counts as index -1 in this arithmetic, and a start past
// the end gives an empty value.
TEST(HmdbField, SearchArithmeticOfTheThreeMarkers) {
    const struct {
        const char* page;
        const char* value;
        const char* why;
    } cases[] = {
        {"b'<th>Common Name</th><td><strong>Glucose</strong></td>'", "Glucose", "plain"},
        {"b'Common Name<strong>a</strong> Common Name<strong>b</strong>'", "a", "first occurrence"},
        // No anchor: the opening marker is searched from 10 ("Common Name" is 11 long).
        {"b'1234567<strong>early</strong><strong>late</strong>'", "late", "no anchor, at 9"},
        {"b'12345678<strong>at10</strong>'", "at10", "no anchor, at 10"},
        // No opening marker: the value starts at its length minus 1 (-1 + 8 = 7).
        {"b'xxCommon Name yy</strong>'", "mon Name yy", "no opening marker"},
        // No closing marker: up to the page text's closing quote, not including it.
        {"b'Common Name<strong>runs on'", "runs on", "no closing marker"},
        {"b'Common Name<strong>'", "", "no closing marker, nothing left"},
        {"b'Common Name<strong></strong>'", "", "closing right at the start"},
        {"b'x'", "", "nothing at all: the start lies past the end"},
        {"b'</strong>Common Name<strong>n</strong>'", "n", "closing searched from the start"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(field(c.page, "Common Name", "<strong>", "</strong>"), c.value) << c.why;
}

// Sub tags are removed from the formula. Each escaped newline in the locations becomes " | ".
// Indentation and list-item tags go away apart from their spaces, so "\n  <li>Blood" becomes " |
// Blood".
TEST(HmdbPage, ThreeFieldsCleaned) {
    const std::string glucose =
        "<tr><th>Common Name</th><td><strong>D-Glucose</strong></td></tr>\n"
        "<tr><th>Chemical Formula</th><td>C<sub>6</sub>H<sub>12</sub>O<sub>6</sub></td></tr>\n"
        "<tr><th>Biospecimen Locations</th><td><ul>\n  <li>Blood</li>\n  <li>Urine</li>\n"
        "</ul></td></tr>";
    EXPECT_EQ(metabolite_from_page(page_text(glucose)),
              (Metabolite{"D-Glucose", "C6H12O6", " |   Blood |   Urine | "}));
}

// One field of a page that holds that field alone.
TEST(HmdbPage, OneFieldEach) {
    // Each case names the field to check through a member pointer, so one loop covers name,
    // formula and locations.
    const struct {
        std::string Metabolite::*field;
        std::string body;
        std::string want;
        const char* why;
    } cases[] = {
        {&Metabolite::locations, "Biospecimen Locations<ul>\r\n<li>Blood</li>\r\n</ul>",
         "\\r | Blood\\r | ", "carriage returns stay"},
        {&Metabolite::locations, "Biospecimen Locations<ul><li>A</li><li>B</li></ul>", "AB",
         "one line"},
        {&Metabolite::name, "Common Name<strong>Alzheimer's \"x\"</strong>", "Alzheimer\\'s \"x\"",
         "apostrophe with both quote kinds"},
        {&Metabolite::name, "Common Name<strong>Alzheimer's</strong>", "Alzheimer's",
         "apostrophe only"},
        {&Metabolite::name, "Common Name<strong>\xc3\xa4pfel\\</strong>", "\\xc3\\xa4pfel\\\\",
         "escapes stay"},
        {&Metabolite::formula, "Chemical Formula<td>C<sub>2</sub>H<sub>6</sub>O</td>", "C2H6O",
         "formula"},
        {&Metabolite::formula, "<td>x</td>Chemical Formula</th><td>CO<sub>2</sub></td>", "CO2",
         "cell after the anchor"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(metabolite_from_page(page_text(c.body)).*c.field, c.want) << c.why;
}

// Fields are found independently: a page without the anchors takes each field from the first
// opening marker at or after the anchor's length minus 1.
TEST(HmdbPage, MissingAnchors) {
    // The leading cell and spaces put the first <td> before the formula's search start, so the
    // formula comes from the second cell. The name comes from the strong tags after the spaces.
    const Metabolite m = metabolite_from_page(
        page_text("<td>0</td>          <strong>n</strong><td>C<sub>2</sub></td><ul>\n<li>x</li>"));
    EXPECT_EQ(m.name, "n");
    EXPECT_EQ(m.formula, "C2");
    EXPECT_EQ(m.locations, " | x");  // no "</ul>": up to the closing quote
}

// The addresses show two things. Trailing slashes on the base are dropped, however many. The
// accession is percent-encoded except for letters, digits and - . _ ~, so /, ?, #, space, %, + and
// non-ASCII bytes cannot add path segments or a query. An empty accession leaves the path ending
// in a slash.
TEST(HmdbAddress, AccessionStaysOnePathSegment) {
    const struct {
        const char* base;
        std::string accession;
        const char* address;
    } cases[] = {
        {"https://hmdb.ca", "HMDB0000122", "https://hmdb.ca/metabolites/HMDB0000122"},
        {"https://hmdb.ca/", "HMDB0000122", "https://hmdb.ca/metabolites/HMDB0000122"},
        {"http://h:8080//", "MSBNK-RIKEN_ReSpect-PM000301.~",
         "http://h:8080/metabolites/MSBNK-RIKEN_ReSpect-PM000301.~"},
        {"http://h", "../a/b?c#d e%+", "http://h/metabolites/..%2Fa%2Fb%3Fc%23d%20e%25%2B"},
        {"http://h", "\xc3\xa4", "http://h/metabolites/%C3%A4"},
        {"http://h", "", "http://h/metabolites/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(page_address(c.base, c.accession), c.address) << c.accession;
}

// An unset or empty variable gives the default site. Any other value is returned as written,
// trailing slash included, and a default-constructed CurlPageSource uses it.
TEST(HmdbAddress, BaseFromTheEnvironment) {
    {
        test::ScopedEnv env(kBaseUrlVariable, std::nullopt);
        EXPECT_EQ(base_url_setting(), "https://hmdb.ca");
    }
    {
        test::ScopedEnv env(kBaseUrlVariable, "");
        EXPECT_EQ(base_url_setting(), "https://hmdb.ca");
    }
    {
        test::ScopedEnv env(kBaseUrlVariable, "http://mirror.example/");
        EXPECT_EQ(base_url_setting(), "http://mirror.example/");
        EXPECT_EQ(CurlPageSource().base_url(), "http://mirror.example/");
    }
}

// ---- the libcurl page source against a loopback server ----

TEST(HmdbCurl, AsksThePathOfTheAccession) {
    // serve_others answers every path with the same page, so only the requested targets are
    // compared.
    PageServer server;
    ASSERT_TRUE(server.ok());
    server.serve_others({200, "any page"});
    // The base ends in a slash here, which must not produce a double slash before "metabolites".
    CurlPageSource source(server.base_url() + "/");
    const std::vector<std::string> accessions{"HMDB0000122", "a/b?c", "..", "x y"};
    for (const std::string& a : accessions)
        EXPECT_EQ(source.fetch(a), "any page") << a;
    // The server sees ".." unchanged and the other accessions encoded, so the request leaves the
    // path as built.
    EXPECT_EQ(server.targets(),
              (std::vector<std::string>{"/metabolites/HMDB0000122", "/metabolites/a%2Fb%3Fc",
                                        "/metabolites/..", "/metabolites/x%20y"}));
}

TEST(HmdbCurl, HeadersOfTheRequest) {
    PageServer server;
    ASSERT_TRUE(server.ok());
    server.serve("/metabolites/HMDB0000122", "page");
    CurlPageSource source(server.base_url());
    ASSERT_EQ(source.fetch("HMDB0000122"), "page");
    const auto seen = server.seen();
    ASSERT_EQ(seen.size(), 1u);
    // No user agent or other header of the program's own; Accept-Encoding comes with decoding.
    EXPECT_EQ(seen[0].headers.count("User-Agent"), 0u);
    EXPECT_EQ(seen[0].headers.count("Cookie"), 0u);
    ASSERT_EQ(seen[0].headers.count("Accept-Encoding"), 1u);
    // An Accept-Encoding header naming gzip shows that response decoding is switched on.
    EXPECT_NE(seen[0].headers.find("Accept-Encoding")->second.find("gzip"), std::string::npos);
}

TEST(HmdbCurl, RedirectsFollowed) {
    PageServer server;
    ASSERT_TRUE(server.ok());
    // A 301 whose Location points at the full accession. The source must request that path next.
    PageServer::Reply moved{301, "moved", "text/html", {{"Location", "/metabolites/HMDB0000122"}}};
    server.serve("/metabolites/HMDB00122", moved);
    server.serve("/metabolites/HMDB0000122", "the page");
    CurlPageSource source(server.base_url());
    EXPECT_EQ(source.fetch("HMDB00122"), "the page");
    EXPECT_EQ(server.targets(),
              (std::vector<std::string>{"/metabolites/HMDB00122", "/metabolites/HMDB0000122"}));
}

TEST(HmdbCurl, GzipBodyUndone) {
    PageServer server;
    ASSERT_TRUE(server.ok());
    // The 2000 repeated bytes make the body compressible, so the packed form differs from the
    // page.
    const std::string page = "Common Name<strong>D-Glucose</strong>\n" + std::string(2000, 'x');
    const std::string packed = gzip(page);
    ASSERT_FALSE(packed.empty());
    ASSERT_NE(packed, page);
    // A type the server does not compress itself, so the body goes out as given.
    server.serve("/metabolites/HMDB0000122",
                 {200, packed, "application/octet-stream", {{"Content-Encoding", "gzip"}}});
    CurlPageSource source(server.base_url());
    // The body arrives gzip-encoded, and fetch returns it decoded.
    EXPECT_EQ(source.fetch("HMDB0000122"), page);
}

TEST(HmdbCurl, ErrorPageIsAPageLikeAnyOther) {
    PageServer server;
    ASSERT_TRUE(server.ok());
    server.serve("/metabolites/GONE", {404, "<h1>Not Found</h1>"});
    server.serve("/metabolites/BROKEN", {500, "Common Name<strong>oops</strong>"});
    CurlPageSource source(server.base_url());
    EXPECT_EQ(source.fetch("GONE"), "<h1>Not Found</h1>");
    // HTTP error statuses do not throw. The 404 body comes back as is, and the 500 body is parsed
    // like any page.
    EXPECT_EQ(HMDB(source, "BROKEN").name, "oops");
}

TEST(HmdbCurl, OneConnectionForEveryLookup) {
    PageServer server;
    ASSERT_TRUE(server.ok());
    server.serve("/metabolites/A", "a");
    server.serve("/metabolites/B", {404, "b"});
    server.serve("/metabolites/R", {302, "", "text/html", {{"Location", "/metabolites/A"}}});
    CurlPageSource source(server.base_url());
    // Six fetches, one of them redirected, make seven requests, all kept on one connection despite
    // a 404 and a 302.
    for (const char* a : {"A", "B", "R", "A", "B", "A"})
        source.fetch(a);
    EXPECT_EQ(server.seen().size(), 7u);
    EXPECT_EQ(server.connections(), 1u);
}

TEST(HmdbCurl, FailedRequestNamesAccessionAddressAndReason) {
    // A port with nothing listening, so connecting fails at once.
    const int port = test::closed_port();
    ASSERT_GT(port, 0);
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    const struct {
        std::string base;
        std::string prefix;
    } cases[] = {
        {base, "could not look up HMDB0000122 at " + base +
                   "/metabolites/HMDB0000122: Couldn't connect to server"},
        {"ftp://127.0.0.1:" + std::to_string(port),
         "could not look up HMDB0000122 at ftp://127.0.0.1:" + std::to_string(port) +
             "/metabolites/HMDB0000122: Unsupported protocol"},
    };
    for (const auto& c : cases) {
        CurlPageSource source(c.base);
        // The message names the accession, the full address and the reason. The ftp base shows
        // that a scheme other than http is refused.
        const std::string e = test::error_of([&] { source.fetch("HMDB0000122"); });
        EXPECT_TRUE(e.starts_with(c.prefix)) << e;
        // The handle stays usable after a failure.
        EXPECT_TRUE(test::error_of([&] { source.fetch("HMDB0000122"); }).starts_with(c.prefix));
    }
}

TEST(HmdbLookup, ThreeTextsFromTheSiteInUse) {
    PageServer server;
    ASSERT_TRUE(server.ok());
    server.serve("/metabolites/HMDB0000122",
                 "<th>Common Name</th><td><strong>D-Glucose</strong></td>"
                 "<th>Chemical Formula</th><td>C<sub>6</sub>H<sub>12</sub>O<sub>6</sub></td>"
                 "<th>Biospecimen Locations</th><td><ul><li>Blood</li></ul></td>");
    test::ScopedEnv env(kBaseUrlVariable, server.base_url());
    // HMDB with only an accession reads the base address from the environment.
    EXPECT_EQ(HMDB("HMDB0000122"), (Metabolite{"D-Glucose", "C6H12O6", "Blood"}));
    EXPECT_EQ(server.targets(), std::vector<std::string>{"/metabolites/HMDB0000122"});
}

}  // namespace
}  // namespace kelva::hmdb
