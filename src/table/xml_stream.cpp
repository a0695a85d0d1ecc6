/*
 * Wraps expat so a workbook part can be parsed in pieces, with element names reduced to their
 * local part before they reach an XmlHandler. The constructor registers static callbacks that get
 * the XmlStream back through expat's user data and forward to the handler through dispatch. A
 * handler exception is parked in error_ and the parser is stopped. Any DOCTYPE or entity
 * declaration also stops the parser. feed then sees a failed XML_Parse and raise turns it into a
 * single error: the handler's own exception first, then the DTD refusal, then expat's own message
 * with its line.
 */
#include "table/xml_stream.hpp"

#include <algorithm>

#include "table/workbook_internal.hpp"

namespace kelva::workbook_detail {

// Keeps what follows the last colon, so "x:row" gives "row", "a:b:c" gives "c" and an unprefixed
// name comes back whole.
std::string_view local_name(const XML_Char* n) {
    const char* local = n;
    const char* p = n;
    for (; *p; ++p) {
        if (*p == ':')
            local = p + 1;
    }
    return std::string_view(local, std::size_t(p - local));
}

// Expat passes attributes as a null-terminated array of name, value pairs, hence the step of 2.
// For {"id","7","r:id","rId3"}, asking for "id" unprefixed gives "7", and asking prefixed gives
// "rId3".
const char* attribute(const XML_Char** atts, std::string_view local, bool prefixed) {
    for (int i = 0; atts[i]; i += 2) {
        const char* n = atts[i];
        // Most names differ from the one asked for in their first byte.
        if (!prefixed && !local.empty() && n[0] != local.front())
            continue;
        const std::string_view whole(n);
        auto p = whole.rfind(':');
        if (prefixed != (p != std::string_view::npos))
            continue;
        // Namespace declarations such as xmlns:r are never returned as attributes.
        if (p != std::string_view::npos && whole.substr(0, p) == "xmlns")
            continue;
        if ((p == std::string_view::npos ? whole : whole.substr(p + 1)) == local)
            return atts[i + 1];
    }
    return nullptr;
}

XmlStream::XmlStream(XmlHandler& h, std::string name, std::string part)
    : h_(h), name_(std::move(name)), part_(std::move(part)) {
    // A null encoding lets expat take the encoding from the document itself.
    p_ = XML_ParserCreate(nullptr);
    if (!p_)
        fail_reading(name_, "out of memory");
    XML_SetUserData(p_, this);
    XML_SetParamEntityParsing(p_, XML_PARAM_ENTITY_PARSING_NEVER);
    XML_SetStartDoctypeDeclHandler(p_, &XmlStream::on_doctype);
    XML_SetEntityDeclHandler(p_, &XmlStream::on_entity);
    XML_SetElementHandler(p_, &XmlStream::on_start, &XmlStream::on_end);
    XML_SetCharacterDataHandler(p_, &XmlStream::on_text);
}

XmlStream::~XmlStream() {
    XML_ParserFree(p_);
}

void XmlStream::feed(const char* data, std::size_t n, bool final) {
    while (n > 0 || final) {
        // XML_Parse takes an int length, so input is handed over in pieces of at most 1 GiB. Only
        // the piece that ends the data carries the final flag. A final call with n == 0 still
        // makes one empty call, so expat can finish the document.
        int chunk = int(std::min<std::size_t>(n, 1 << 30));
        if (XML_Parse(p_, data, chunk, final && std::size_t(chunk) == n) != XML_STATUS_OK)
            raise();
        data += chunk;
        n -= std::size_t(chunk);
        // Without this break, a final call would loop again with n == 0.
        if (n == 0)
            break;
    }
}

void XmlStream::raise() {
    // The handler's exception comes first, since stopping the parser also makes XML_Parse fail.
    if (error_)
        std::rethrow_exception(error_);
    if (doctype_)
        fail_reading(name_, "the part \"" + part_ + "\" declares a DTD, which is not allowed");
    fail_reading(name_, "the part \"" + part_ + "\" is not well-formed XML (line " +
                            std::to_string(XML_GetCurrentLineNumber(p_)) + ": " +
                            XML_ErrorString(XML_GetErrorCode(p_)) + ")");
}

void XmlStream::stop_with(std::exception_ptr e) {
    // Only the first failure is kept; later ones are side effects of stopping.
    if (!error_)
        error_ = e;
    XML_StopParser(p_, XML_FALSE);
}

// Calls f on the handler unless an earlier call failed; a failure stops the parser.
template <class F>
void XmlStream::dispatch(void* ud, F&& f) {
    auto* self = static_cast<XmlStream*>(ud);
    // After a failure, callbacks that expat still delivers are dropped, so the handler sees
    // nothing past the failing event.
    if (self->error_)
        return;
    try {
        f(self->h_);
    } catch (...) {
        self->stop_with(std::current_exception());
    }
}

void XmlStream::on_doctype(void* ud, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    auto* self = static_cast<XmlStream*>(ud);
    // The flag lets raise tell this stop apart from a malformed document, because both make
    // XML_Parse fail.
    self->doctype_ = true;
    XML_StopParser(self->p_, XML_FALSE);
}

void XmlStream::on_entity(void* ud, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                          const XML_Char*, const XML_Char*, const XML_Char*) {
    on_doctype(ud, nullptr, nullptr, nullptr, 0);
}

void XmlStream::on_start(void* ud, const XML_Char* name, const XML_Char** atts) {
    dispatch(ud, [&](XmlHandler& h) { h.start(local_name(name), atts); });
}

void XmlStream::on_end(void* ud, const XML_Char* name) {
    dispatch(ud, [&](XmlHandler& h) { h.end(local_name(name)); });
}

void XmlStream::on_text(void* ud, const XML_Char* s, int len) {
    dispatch(ud, [&](XmlHandler& h) { h.text(s, std::size_t(len)); });
}

}  // namespace kelva::workbook_detail
