// HMDB MS/MS record texts made to measure, for the XML library builder tests.
#pragma once

#include <string>
#include <vector>

namespace kelva::test::xmlrec {

struct Peak {
    std::string id, mz, intensity;
};

inline std::string peak_xml(const Peak& p) {
    return "<ms-ms-peak><id>" + p.id + "</id><ms-ms-id>1</ms-ms-id><mass-charge>" + p.mz +
           "</mass-charge><intensity>" + p.intensity +
           "</intensity><molecule-id nil=\"true\"/></ms-ms-peak>";
}

inline std::string reference_xml(const std::string& id, const std::string& pubmed = "18953024") {
    return "<reference><id>" + id + "</id><pubmed-id>" + pubmed +
           "</pubmed-id><database>HMDB</database></reference>";
}

// A record: the metadata elements as given, then <database-id> (unless empty), references
// (unless `references` is "-"), peaks (unless empty).
struct Record {
    std::string metadata = "<id>1</id><ionization-mode>Positive</ionization-mode>";
    std::string database_id = "HMDB0000001";
    std::string references = "<references>" + reference_xml("11") + "</references>";
    std::vector<Peak> peaks;
    std::string root = "ms-ms";

    std::string xml() const {
        std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + ">\n" + metadata;
        if (!database_id.empty())
            s += "<database-id>" + database_id + "</database-id>";
        if (references != "-")
            s += references;
        if (!peaks.empty()) {
            s += "<ms-ms-peaks>";
            for (const auto& p : peaks)
                s += peak_xml(p);
            s += "</ms-ms-peaks>";
        }
        return s + "\n</" + root + ">\n";
    }
};

// Peaks with ids 1.., m/z 100, 101, ... and the given intensities.
inline std::vector<Peak> peaks_with(const std::vector<std::string>& intensities) {
    std::vector<Peak> out;
    for (std::size_t i = 0; i < intensities.size(); ++i)
        out.push_back({std::to_string(i + 1), std::to_string(100 + i) + ".5", intensities[i]});
    return out;
}

}  // namespace kelva::test::xmlrec
