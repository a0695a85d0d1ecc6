// HMDB: the web lookup of one metabolite. Fetches the metabolite's page from the HMDB web site,
// writes its bytes out as the page text (a plain-ASCII, escaped form) and cuts the common name,
// the chemical formula and the biospecimen locations out of that text.
//
// The page comes through a PageSource, so that the annotation can be driven by a stand-in; the
// real one (CurlPageSource) asks the web site over HTTP.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/error.hpp"

namespace kelva::hmdb {

// A page that could not be fetched (no connection, unknown host, time-out ...).
class LookupError : public Error {
  public:
    using Error::Error;
};

// ---- page text and field extraction ----

// The body's bytes written out one by one: b, a quote character, the escaped bytes, the quote
// again. The quote is the apostrophe unless the body holds an apostrophe and no double quote.
// The quote and backslash get a backslash before them; tab, line feed and carriage return read
// \t, \n and \r; other bytes below 32 and every byte from 127 up read \xNN (lowercase hex).
std::string page_text(std::string_view body);

// One field of a page text: the text after the opening marker that follows the anchor, up to the
// closing marker. Searches start from 0 (anchor), from the anchor's end (opening marker) and from
// the value's start (closing marker); a marker that is not found counts as found at -1, its length
// still added. Without a closing marker the value runs up to the last character (the closing
// quote); a value whose end is not after its start is empty.
std::string field(std::string_view page, std::string_view anchor, std::string_view opening,
                  std::string_view closing);

// Every non-overlapping occurrence of `what`, left to right, replaced by `with` (the replaced
// text is not searched again).
std::string replace_all(std::string_view text, std::string_view what, std::string_view with);

// The three texts of a metabolite, in this order.
struct Metabolite {
    std::string name;
    std::string formula;    // without <sub> and </sub>
    std::string locations;  // without <li> and </li>; every \n (two characters) as " | "

    bool operator==(const Metabolite&) const = default;
};

// The three fields of a page text.
Metabolite metabolite_from_page(std::string_view page);

// ---- where the pages are ----

// The default address of the web site.
inline constexpr const char* kDefaultBaseUrl = "https://hmdb.ca";
// The environment variable that overrides it.
inline constexpr const char* kBaseUrlVariable = "KELVA_HMDB_BASE_URL";

// The base address in use: KELVA_HMDB_BASE_URL when set and not empty, else https://hmdb.ca.
std::string base_url_setting();

// Every byte other than A-Z a-z 0-9 - . _ ~ as %XX (uppercase hex), so that an accession read
// from a file stays one path segment.
std::string percent_encoded(std::string_view text);

// base (trailing slashes dropped) + "/metabolites/" + the encoded accession.
std::string page_address(std::string_view base_url, std::string_view accession);

// ---- fetching ----

// Hands back the body of a metabolite's page.
class PageSource {
  public:
    virtual ~PageSource() = default;
    // The response body (content encoding undone), whatever the response status. Throws
    // LookupError when the request fails.
    virtual std::string fetch(const std::string& accession) = 0;
};

// Fetches pages from the web site with libcurl: one GET per call on one reused handle, so that
// consecutive calls share one open connection. Not for use by two threads at once.
class CurlPageSource : public PageSource {
  public:
    explicit CurlPageSource(std::string base_url = base_url_setting());
    ~CurlPageSource() override;
    CurlPageSource(const CurlPageSource&) = delete;
    CurlPageSource& operator=(const CurlPageSource&) = delete;

    std::string fetch(const std::string& accession) override;

    const std::string& base_url() const { return base_url_; }

    // Limits of one request.
    static constexpr long kConnectTimeoutSeconds = 10;
    static constexpr long kTimeoutSeconds = 60;
    // A larger body is refused (no metabolite page comes near it).
    static constexpr std::size_t kMaxBodyBytes = std::size_t{64} << 20;

  private:
    struct Handle;
    std::string base_url_;
    std::unique_ptr<Handle> handle_;  // made on the first fetch
};

// ---- the lookup ----

// Fetches the accession's page from `source` (one request) and extracts its three texts.
Metabolite HMDB(PageSource& source, const std::string& accession);
// The same from the web site at the base address in use.
Metabolite HMDB(const std::string& accession);

}  // namespace kelva::hmdb
