// Streaming XML through expat for the .xlsx reader: a handler receives elements by their local
// names and text as it comes; no DTD is accepted (so no entity can expand).
#pragma once

#include <expat.h>

#include <exception>
#include <string>
#include <string_view>

namespace kelva::workbook_detail {

// Names are matched by their local part: "x:row" and "row" are the same element, whatever
// prefix a writer bound to the spreadsheet namespace. (Resolving namespaces in expat would cost
// a good part of the reading time; no part of a workbook uses one local name in two meanings.)
std::string_view local_name(const XML_Char* n);

// Attribute by local name; `prefixed` asks for an attribute with a prefix (r:id).
const char* attribute(const XML_Char** atts, std::string_view local, bool prefixed = false);

class XmlHandler {
  public:
    virtual ~XmlHandler() = default;
    virtual void start(std::string_view name, const XML_Char** atts) = 0;
    virtual void end(std::string_view name) = 0;
    virtual void text(const char*, std::size_t) {}
};

// One XML document fed in pieces. An exception thrown by the handler stops the parse and comes
// out of feed; a fault of the XML is an error naming the file and the part.
class XmlStream {
  public:
    XmlStream(XmlHandler& h, std::string name, std::string part);
    ~XmlStream();
    XmlStream(const XmlStream&) = delete;
    XmlStream& operator=(const XmlStream&) = delete;

    void feed(const char* data, std::size_t n, bool final);

  private:
    [[noreturn]] void raise();
    void stop_with(std::exception_ptr e);
    template <class F>
    static void dispatch(void* ud, F&& f);
    static void on_doctype(void* ud, const XML_Char*, const XML_Char*, const XML_Char*, int);
    static void on_entity(void* ud, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                          const XML_Char*, const XML_Char*, const XML_Char*);
    static void on_start(void* ud, const XML_Char* name, const XML_Char** atts);
    static void on_end(void* ud, const XML_Char* name);
    static void on_text(void* ud, const XML_Char* s, int len);

    XmlHandler& h_;
    std::string name_;
    std::string part_;
    XML_Parser p_ = nullptr;
    std::exception_ptr error_;
    bool doctype_ = false;
};

}  // namespace kelva::workbook_detail
