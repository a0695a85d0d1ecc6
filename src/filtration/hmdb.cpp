#include "filtration/hmdb.hpp"

#include <curl/curl.h>

#include <cstdint>
#include <cstdlib>
#include <utility>

namespace kelva::hmdb {
namespace {

constexpr char kHex[] = "0123456789abcdef";
constexpr char kHexUpper[] = "0123456789ABCDEF";

// Position of `marker` at or after `from`, -1 when there is none. Positions are signed: a search
// that found nothing still has the marker's length added by the caller.
std::int64_t search(std::string_view text, std::string_view marker, std::int64_t from) {
    if (from < 0)
        from = 0;
    const std::size_t at = text.find(marker, static_cast<std::size_t>(from));
    return at == std::string_view::npos ? -1 : static_cast<std::int64_t>(at);
}

std::int64_t length(std::string_view s) {
    return static_cast<std::int64_t>(s.size());
}

bool unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// curl_global_init, once for the whole program, before the first handle.
void init_curl() {
    static const CURLcode rc = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (rc != CURLE_OK)
        throw LookupError(std::string("libcurl could not be initialised: ") +
                          curl_easy_strerror(rc));
}

}  // namespace

std::string page_text(std::string_view body) {
    const bool apostrophe = body.find('\'') != std::string_view::npos;
    const bool double_quote = body.find('"') != std::string_view::npos;
    const char quote = apostrophe && !double_quote ? '"' : '\'';

    // Bytes written as they are: printable ASCII other than the quote and the backslash.
    const auto plain = [quote](unsigned char c) {
        return c >= 32 && c < 127 && c != static_cast<unsigned char>(quote) && c != '\\';
    };
    std::string out;
    out.reserve(body.size() + body.size() / 8 + 3);
    out += 'b';
    out += quote;
    const char* p = body.data();
    const char* const end = p + body.size();
    while (p != end) {
        // A run of plain bytes in one go, then the one byte that ends it.
        const char* run = p;
        while (run != end && plain(static_cast<unsigned char>(*run)))
            ++run;
        out.append(p, run);
        if (run == end)
            break;
        const auto c = static_cast<unsigned char>(*run);
        if (c == static_cast<unsigned char>(quote) || c == '\\') {
            out += '\\';
            out += *run;
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            const char hex[4] = {'\\', 'x', kHex[c >> 4], kHex[c & 0xF]};
            out.append(hex, 4);
        }
        p = run + 1;
    }
    out += quote;
    return out;
}

std::string field(std::string_view page, std::string_view anchor, std::string_view opening,
                  std::string_view closing) {
    const std::int64_t a = search(page, anchor, 0) + length(anchor);
    const std::int64_t s = search(page, opening, a) + length(opening);
    const std::int64_t e = search(page, closing, s);
    // Without a closing marker the value stops before the last character (the closing quote).
    const std::int64_t end = e == -1 ? length(page) - 1 : e;
    if (end <= s)
        return {};
    return std::string(page.substr(static_cast<std::size_t>(s), static_cast<std::size_t>(end - s)));
}

std::string replace_all(std::string_view text, std::string_view what, std::string_view with) {
    if (what.empty())
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    for (std::size_t at = text.find(what); at != std::string_view::npos;
         at = text.find(what, from)) {
        out.append(text, from, at - from);
        out += with;
        from = at + what.size();
    }
    out.append(text, from);
    return out;
}

Metabolite metabolite_from_page(std::string_view page) {
    Metabolite m;
    m.name = field(page, "Common Name", "<strong>", "</strong>");
    m.formula = replace_all(
        replace_all(field(page, "Chemical Formula", "<td>", "</td>"), "<sub>", ""), "</sub>", "");
    std::string locations = field(page, "Biospecimen Locations", "<ul>", "</ul>");
    locations = replace_all(locations, "<li>", "");
    locations = replace_all(locations, "</li>", "");
    m.locations = replace_all(locations, "\\n", " | ");
    return m;
}

std::string base_url_setting() {
    const char* value = std::getenv(kBaseUrlVariable);
    if (value != nullptr && *value != '\0')
        return value;
    return kDefaultBaseUrl;
}

std::string percent_encoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (unreserved(c)) {
            out += ch;
        } else {
            out += '%';
            out += kHexUpper[c >> 4];
            out += kHexUpper[c & 0xF];
        }
    }
    return out;
}

std::string page_address(std::string_view base_url, std::string_view accession) {
    while (!base_url.empty() && base_url.back() == '/')
        base_url.remove_suffix(1);
    std::string url(base_url);
    url += "/metabolites/";
    url += percent_encoded(accession);
    return url;
}

// ---- CurlPageSource ----

struct CurlPageSource::Handle {
    CURL* easy = nullptr;
    char error[CURL_ERROR_SIZE] = {};
    std::string body;
    bool too_large = false;

    Handle() {
        init_curl();
        easy = curl_easy_init();
        if (easy == nullptr)
            throw LookupError("libcurl could not make a request handle");
    }
    ~Handle() { curl_easy_cleanup(easy); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    static std::size_t write(char* data, std::size_t size, std::size_t count, void* user) {
        auto* h = static_cast<Handle*>(user);
        const std::size_t n = size * count;
        if (n > kMaxBodyBytes - h->body.size()) {
            h->too_large = true;
            return 0;  // ends the transfer with CURLE_WRITE_ERROR
        }
        h->body.append(data, n);
        return n;
    }

    template <class T>
    void set(CURLoption option, T value) {
        const CURLcode rc = curl_easy_setopt(easy, option, value);
        if (rc != CURLE_OK)
            throw LookupError(std::string("libcurl refused a request setting: ") +
                              curl_easy_strerror(rc));
    }

    // The settings every request of the handle shares.
    void configure() {
        set(CURLOPT_NOSIGNAL, 1L);  // time-outs without signals: requests run on worker threads
        set(CURLOPT_ERRORBUFFER, error);
        set(CURLOPT_WRITEFUNCTION, &Handle::write);
        set(CURLOPT_WRITEDATA, static_cast<void*>(this));
        set(CURLOPT_FOLLOWLOCATION, 1L);
        set(CURLOPT_MAXREDIRS, 30L);
        // Only web addresses, also after a redirect.
#if LIBCURL_VERSION_NUM >= 0x075500
        set(CURLOPT_PROTOCOLS_STR, "http,https");
        set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
#else
        set(CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
        set(CURLOPT_REDIR_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
        // The path goes out as built: dot segments of an accession are not resolved away.
        set(CURLOPT_PATH_AS_IS, 1L);
        // "" = every content encoding this libcurl can decode. libcurl then sends an
        // Accept-Encoding header listing them, the one header of this request that is not
        // libcurl's own default; it is what lets libcurl undo a gzip- or deflate-encoded body,
        // so that the page text is always made from the page's own bytes.
        set(CURLOPT_ACCEPT_ENCODING, "");
        set(CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
        set(CURLOPT_TIMEOUT, kTimeoutSeconds);
    }
};

CurlPageSource::CurlPageSource(std::string base_url) : base_url_(std::move(base_url)) {}

CurlPageSource::~CurlPageSource() = default;

std::string CurlPageSource::fetch(const std::string& accession) {
    const std::string url = page_address(base_url_, accession);
    if (!handle_) {
        auto h = std::make_unique<Handle>();
        h->configure();
        handle_ = std::move(h);
    }
    Handle& h = *handle_;
    h.set(CURLOPT_URL, url.c_str());
    h.body.clear();
    h.error[0] = '\0';
    h.too_large = false;
    const CURLcode rc = curl_easy_perform(h.easy);
    if (rc != CURLE_OK) {
        std::string reason = curl_easy_strerror(rc);
        if (h.too_large)
            reason = "the page is larger than " + std::to_string(kMaxBodyBytes >> 20) + " MiB";
        else if (h.error[0] != '\0' && reason != h.error)
            reason += std::string(" (") + h.error + ")";
        h.body.clear();
        throw LookupError("could not look up " + accession + " at " + url + ": " + reason);
    }
    std::string body = std::move(h.body);
    h.body = std::string();
    return body;
}

// ---- the lookup ----

Metabolite HMDB(PageSource& source, const std::string& accession) {
    return metabolite_from_page(page_text(source.fetch(accession)));
}

Metabolite HMDB(const std::string& accession) {
    CurlPageSource source;
    return HMDB(source, accession);
}

}  // namespace kelva::hmdb
