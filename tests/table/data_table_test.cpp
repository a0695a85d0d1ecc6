/*
 * Checks the column and table types that the table operations build on. Column::inferred picks a
 * kind (Integer, Float or Text) from a list of Values, and take and take_or_empty reorder cells
 * and widen the kind where they must. ColumnBuilder keeps text cells exact and infers kinds the
 * same way, even after truncating. DataTable keeps names unique, columns of equal length and one
 * label per row. A copy shares every column it has not changed, down to the same Column object,
 * while edits to the copy leave the original as it was.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "table/data_table.hpp"

namespace kelva {
namespace {

// A quiet NaN counts as an empty cell in these tests: both inferred and text columns treat it like
// Value{}.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(Column, InferredKinds) {
    struct Case {
        std::vector<Value> values;
        ColumnKind kind;
    };
    // The cases pin the inference rules: only all-integer input stays Integer; an empty or NaN
    // cell among numbers gives Float, whose empties are NaN doubles; any string gives Text; and no
    // values at all gives Text, not Float.
    const Case cases[] = {
        {{std::int64_t{1}, std::int64_t{2}}, ColumnKind::Integer},
        {{std::int64_t{1}, Value{}}, ColumnKind::Float},
        {{std::int64_t{1}, 2.5}, ColumnKind::Float},
        {{Value{}, Value{}}, ColumnKind::Float},
        {{kNaN, std::int64_t{1}}, ColumnKind::Float},
        {{std::int64_t{1}, std::string("a")}, ColumnKind::Text},
        {{}, ColumnKind::Text},
    };
    for (const Case& c : cases) {
        Column col = Column::inferred(c.values);
        EXPECT_EQ(col.kind(), c.kind);
        // No cell is dropped, even an empty one, so the column always has as many cells as the
        // input.
        EXPECT_EQ(col.size(), c.values.size());
    }
    Column f = Column::inferred({std::int64_t{4}, Value{}});
    // In a Float column the integer 4 is kept as the double 4.0.
    EXPECT_EQ(f.doubles()[0], 4.0);
    EXPECT_TRUE(std::isnan(f.doubles()[1]));
    EXPECT_TRUE(f.empty_at(1));
    // at() turns the stored NaN back into Value{}, so callers never see a NaN double for an empty
    // cell.
    EXPECT_EQ(f.at(1), Value{});
    Column t = Column::inferred({std::int64_t{1}, std::string("a")});
    // A Text column keeps the integer 1 as an int64 cell, not as the string "1".
    EXPECT_EQ(t.at(0), Value{std::int64_t{1}});
    // ints() works only on Integer columns and throws otherwise, so callers must check kind()
    // first.
    EXPECT_THROW(t.ints(), std::logic_error);
}

TEST(Column, TakeAndTakeOrEmpty) {
    Column c = Column::integers({10, 20, 30});
    // take picks cells by position in the order given, so {2, 0} yields 30 then 10, and an Integer
    // column stays Integer.
    Column a = c.take({2, 0});
    EXPECT_EQ(a.kind(), ColumnKind::Integer);
    EXPECT_EQ(a.ints(), (std::vector<std::int64_t>{30, 10}));
    // npos asks for an empty cell, which an Integer column cannot hold, so the result widens to
    // Float and 20 becomes 20.0.
    Column b = c.take_or_empty({1, Column::npos});
    EXPECT_EQ(b.kind(), ColumnKind::Float);
    EXPECT_EQ(b.at(0), Value{20.0});
    EXPECT_TRUE(b.empty_at(1));
    Column t = Column::texts({std::string("x"), Value{}});
    // A Text column can hold empties, so it keeps its kind and npos simply gives an empty cell.
    Column u = t.take_or_empty({Column::npos, 0});
    EXPECT_EQ(u.kind(), ColumnKind::Text);
    EXPECT_TRUE(u.empty_at(0));
    EXPECT_EQ(u.at(1), Value{std::string("x")});
}

// A text column keeps each cell's type and bytes exactly, whatever its neighbours hold: texts
// with embedded NULs, empty texts (not empty cells), integers beyond a double's precision and
// doubles, through the builder, take, take_or_empty and appending.
TEST(Column, TextCellsKeepTypeAndBytes) {
    // The explicit length keeps the embedded NUL; built from the literal alone, the string would
    // stop at the NUL.
    const std::string nul("a\0b", 3);
    const std::vector<Value> cells = {
        std::string(""),      Value{}, std::int64_t{9007199254740993}, -0.5, nul, kNaN,
        std::string(300, 'z')};
    // Identical to cells except at index 5, where the NaN comes back as Value{}.
    const std::vector<Value> expected = {
        std::string(""),      Value{}, std::int64_t{9007199254740993}, -0.5, nul, Value{},
        std::string(300, 'z')};
    const Column c = Column::texts(cells);
    ASSERT_EQ(c.kind(), ColumnKind::Text);
    EXPECT_EQ(c.to_values(), expected);
    EXPECT_FALSE(c.empty_at(0));  // an empty text is not an empty cell
    EXPECT_TRUE(c.empty_at(5));   // NaN is
    // cell(4).text holds all three bytes, the NUL included.
    EXPECT_EQ(c.cell(4).text, nul);
    // 9007199254740993 is 2^53 + 1, which no double holds; number_at gives the nearest double,
    // 9007199254740992, while to_values above still returns the exact integer.
    EXPECT_EQ(c.number_at(2), 9007199254740992.0);
    // A text cell yields no number at all, not a parse of its bytes.
    EXPECT_FALSE(c.number_at(4).has_value());
    // Index 7 is one past the seven cells; cell checks bounds and throws instead of reading past
    // the end.
    EXPECT_THROW(c.cell(7), std::out_of_range);

    // Indexes may repeat (2 twice) and come in any order; the exact bytes and kinds go with each
    // copy.
    const Column t = c.take({6, 4, 2, 2, 0});
    EXPECT_EQ(t.to_values(), (std::vector<Value>{expected[6], expected[4], expected[2], expected[2],
                                                 expected[0]}));
    // Trace: npos gives empty, 3 gives -0.5, npos gives empty, 6 gives the 300-byte text.
    const Column e = c.take_or_empty({Column::npos, 3, Column::npos, 6});
    EXPECT_EQ(e.to_values(), (std::vector<Value>{Value{}, -0.5, Value{}, expected[6]}));

    // The builder ends as "first", the seven cells of c, then 7, empty and empty from rest: 10
    // cells before the truncate drops one.
    ColumnBuilder b;
    b.push_text("first");
    b.append(c);
    ColumnBuilder rest;
    rest.push_int(7);
    rest.push_empty(2);
    b.append(std::move(rest));
    // Appending a builder by rvalue leaves the source with no cells.
    EXPECT_EQ(rest.size(), 0u);
    b.truncate(b.size() - 1);  // the last empty cell
    const std::vector<Value> got = b.texts().to_values();
    // 1 + 7 + 3 - 1 = 10 cells, which is expected.size() + 3.
    ASSERT_EQ(got.size(), expected.size() + 3);
    EXPECT_EQ(got.front(), Value{std::string("first")});
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), got.begin() + 1));
    EXPECT_EQ(got[got.size() - 2], Value{std::int64_t{7}});
    EXPECT_EQ(got.back(), Value{});
}

// The builder infers the kind as Column::inferred does, also after truncating away the cells
// that decided it.
TEST(Column, BuilderInfersKind) {
    struct Case {
        std::vector<Value> values;
        std::size_t keep;
        ColumnKind kind;
    };
    // Truncation must undo the decisions of the dropped cells: {1, empty} kept to 1 is Integer
    // again, and {2.5, "x"} kept to 1 is Float, not Text.
    const Case cases[] = {
        {{std::int64_t{1}, std::int64_t{2}}, 2, ColumnKind::Integer},
        {{std::int64_t{1}, Value{}}, 2, ColumnKind::Float},
        {{std::int64_t{1}, Value{}}, 1, ColumnKind::Integer},
        {{std::int64_t{1}, std::string("x")}, 1, ColumnKind::Integer},
        {{2.5, std::string("x")}, 1, ColumnKind::Float},
        {{std::int64_t{1}, std::string("x")}, 2, ColumnKind::Text},
        {{Value{}, kNaN}, 2, ColumnKind::Float},
    };
    for (const Case& c : cases) {
        ColumnBuilder b;
        for (const Value& v : c.values)
            b.push(v);
        // truncate(keep) keeps the first keep cells.
        b.truncate(c.keep);
        const Column col = b.inferred();
        EXPECT_EQ(col.kind(), c.kind) << c.keep;
        // For Float results the expectation is rewritten the way a Float column stores cells:
        // integers as doubles and every empty, NaN included, as Value{}.
        std::vector<Value> want(c.values.begin(), c.values.begin() + c.keep);
        if (c.kind == ColumnKind::Float) {
            for (Value& v : want) {
                if (auto* i = std::get_if<std::int64_t>(&v))
                    v = static_cast<double>(*i);
                else if (is_empty(v))
                    v = Value{};
            }
        }
        EXPECT_EQ(col.to_values(), want);
    }
}

// Text cells cost their bytes plus a few bytes of bookkeeping, not a variant each.
TEST(Column, TextCellsTakeTheirSize) {
    // 100000 cells of 3 bytes each.
    ColumnBuilder b;
    for (int i = 0; i < 100000; ++i)
        b.push_text("abc");
    const Column c = b.texts();
    // The bound allows 3 text bytes plus at most 9 bytes of overhead per cell, 1,200,000 bytes in
    // total.
    EXPECT_LE(c.memory_bytes(), 100000u * (3 + 9));
}

TEST(DataTable, BuildAndEdit) {
    // from_columns numbers the rows 0..n-1 as their labels.
    DataTable t = DataTable::from_columns(
        {"a", "b"}, {Column::integers({1, 2}), Column::texts({std::string("x"), Value{}})});
    EXPECT_EQ(t.rows(), 2u);
    EXPECT_EQ(t.labels(), (std::vector<std::int64_t>{0, 1}));
    EXPECT_EQ(t.cell(1, "a"), Value{std::int64_t{2}});
    EXPECT_THROW(t.index_of("zz"), TableError);
    // Duplicate column names are refused.
    EXPECT_THROW(
        DataTable::from_columns({"a", "a"}, {Column::integers({1}), Column::integers({2})}),
        TableError);
    // Columns of different lengths (1 and 0 cells) are refused.
    EXPECT_THROW(DataTable::from_columns({"a", "b"}, {Column::integers({1}), Column::integers({})}),
                 TableError);

    // Copies share columns; changing the copy leaves the original alone.
    DataTable u = t;
    // set_column replaces the column in u only; t still sees its own column "a".
    u.set_column("a", Column::integers({7, 8}));
    u.insert_column(0, "c", Column::floats({1.5, kNaN}));
    EXPECT_EQ(t.cell(0, "a"), Value{std::int64_t{1}});
    EXPECT_EQ(u.names(), (std::vector<std::string>{"c", "a", "b"}));
    // Column "b" was never touched, so both tables point at one Column object.
    EXPECT_EQ(&t.column("b"), &u.column("b"));
    // A replacement must match the table's row count of 2.
    EXPECT_THROW(u.set_column("a", Column::integers({1})), TableError);
    // insert_column refuses a name that already exists.
    EXPECT_THROW(u.insert_column(0, "b", Column::integers({1, 2})), TableError);
    u.remove_column("c");
    // Removing a name that is not there throws, so a second remove fails.
    EXPECT_THROW(u.remove_column("c"), TableError);
    // Renaming position 0 to "b" would duplicate an existing name.
    EXPECT_THROW(u.rename_column(0, "b"), TableError);
    u.rename_column(0, "z");
    EXPECT_EQ(u.names(), (std::vector<std::string>{"z", "b"}));

    // Labels may be any integers, in any order.
    u.set_labels({5, 3});
    EXPECT_EQ(u.labels(), (std::vector<std::int64_t>{5, 3}));
    // Labels belong to each copy; u's change does not reach t.
    EXPECT_EQ(t.labels(), (std::vector<std::int64_t>{0, 1}));
    // One label per row is required.
    EXPECT_THROW(u.set_labels({1}), TableError);
    // renumber resets the labels to 0..rows-1.
    u.renumber();
    EXPECT_EQ(u.labels(), (std::vector<std::int64_t>{0, 1}));

    DataTable e;
    // A default table has no columns and no rows.
    EXPECT_EQ(e.rows(), 0u);
    // The first column into an empty table sets the row count, here 3, and the labels 0, 1, 2.
    e.set_column("n", Column::filled(3, Value{std::string("q")}));
    EXPECT_EQ(e.rows(), 3u);
    EXPECT_EQ(e.labels(), (std::vector<std::int64_t>{0, 1, 2}));
}

}  // namespace
}  // namespace kelva
