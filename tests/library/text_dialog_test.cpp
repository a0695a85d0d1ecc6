// The text-record builder's dialog: the refusals of its own record checks (the rules both
// builders share are tested in builder_dialogs_test.cpp).
#include <gtest/gtest.h>

#include <filesystem>

#include "library/actions.hpp"
#include "library/text_records.hpp"
#include "support/library_env.hpp"

namespace kelva::library::text {
namespace {

using test::Env;
using test::open_with;
using Effects = std::vector<std::string>;

// Each case makes the run fail before anything is written. The test checks the exact sequence of
// effects, that the dialog stays open, and that the output folder stays empty.
TEST(TextDialog, RecordsThatGiveNoLibraryAreRefused) {
    struct Case {
        std::string what;
        std::vector<std::string> files;  // record names written, then picked
        std::string bad_pick;            // a picked path that does not exist
        std::string problem;
        std::string skipped;  // the history line that names the bad pick
    };
    const Case cases[] = {
        {"nothing picked",
         {},
         "",
         "No record file: none of the picked paths names an existing file. Pick the record files "
         "first.",
         ""},
        {"only a missing file",
         {},
         "/no/such/file.txt",
         "No record file: none of the picked paths names an existing file. Pick the record files "
         "first.",
         "history >>> Skipped /no/such/file.txt: no such file\n"},
        {"no peak list",
         {"nopeak.txt"},
         "",
         "/nopeak.txt: the first record file has no \"PK$PEAK\" line, so its keys give no peak "
         "columns.",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Env<> e;
        std::vector<std::string> picked;
        for (const auto& f : c.files)
            picked.push_back(e.dir.write(f, "ACCESSION: A\nCH$NAME: N\n1 2 3\n"));
        if (!c.bad_pick.empty())
            picked.push_back(c.bad_pick);
        // When nothing is picked, dir_path is left unset, so the "nothing picked" case covers a
        // dialog that never picked anything rather than one whose picker returned an empty list.
        if (!picked.empty())
            e.state.set<&SharedValues::dir_path>(picked);
        const WindowId w = open_with(e, &TH_RUN_database_converter_txt);
        e.ui.set_entry(w, "Name_", "lib");
        e.ui.clear_effects();
        e.ui.press(w, "   Run   ");
        e.tasks.wait_idle();
        // Written records live in the env's input folder, so the expected problem text begins with
        // that folder's path (for example "<dir>/nopeak.txt"). Cases with no written file have an
        // empty prefix.
        const std::string prefix = c.files.empty() ? "" : e.dir.str();
        Effects want{"progress 0", "status Loading", "history >>> Loading\n"};
        // The skipped-path history line appears only when a missing path was picked. It comes
        // after the loading line and before the progress steps.
        if (!c.skipped.empty())
            want.push_back(c.skipped);
        want.insert(want.end(),
                    {"progress 50", "progress 80", "progress 0",
                     "error Error 5|The library workbook was not created.\n" + prefix + c.problem +
                         "\nNothing was written; please See the documentation"});
        EXPECT_EQ(e.ui.effects(), want);
        EXPECT_TRUE(e.ui.is_open(w));
        // An empty output folder shows that the refused run left no partial workbook behind.
        EXPECT_TRUE(std::filesystem::is_empty(e.out.path()));
    }
}

}  // namespace
}  // namespace kelva::library::text
