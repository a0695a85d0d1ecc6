/*
 * Runs the table operations on small tables written as CSV text. Inputs come from T, which infers
 * kinds as parse_csv does, and results are compared through S, the CSV text with CRLF line ends,
 * together with kinds() and labels() where these matter. The operations return new tables, and
 * several checks show that columns they leave alone are shared with the input by address. The
 * cases cover how appending widens kinds, how sorting and matching treat empties, text and
 * numbers, and which labels each operation keeps or renumbers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "table/csv.hpp"
#include "table/ops.hpp"

namespace kelva {
namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Tables are written in CSV form in the tests: read with inferred kinds, shown by format_csv
// (with the row labels and kinds where they matter).
DataTable T(const std::string& csv) {
    // The file name "test" only appears in parse errors.
    return parse_csv(csv, ',', "test");
}
std::string S(const DataTable& t) {
    return format_csv(t);
}
std::string kinds(const DataTable& t) {
    std::string s;
    for (std::size_t c = 0; c < t.cols(); ++c) {
        // Indexes "IFT" by the kind's integer value, giving one letter per column in column order.
        s += "IFT"[static_cast<int>(t.column(c).kind())];
    }
    return s;
}
using Labels = std::vector<std::int64_t>;

TEST(Append, ColumnOrderEmptiesAndKinds) {
    DataTable a = T("x,y\n1,a\n2,b\n");
    DataTable b = T("z,x\n1.5,3\n");
    // Columns are the union in first-seen order: x and y from a, then z from b. Cells a table
    // lacks are empty.
    DataTable ab = append_rows(a, b);
    // x is 1, 2, 3 with no gap, so it stays Integer; y is a text column and holds the empty; z
    // gets two empties and so is Float.
    EXPECT_EQ(S(ab), "x,y,z\r\n1,a,\r\n2,b,\r\n3,,1.5\r\n");
    EXPECT_EQ(kinds(ab), "ITF");
    // Appended rows keep their own labels, so b's row arrives as label 0 again.
    EXPECT_EQ(ab.labels(), (Labels{0, 1, 0}));

    // Appending to an empty table gives the table with its own column order.
    DataTable e;
    EXPECT_EQ(S(append_rows(e, b)), S(b));
    // b's own kinds, z Float and x Integer, pass through unchanged.
    EXPECT_EQ(kinds(append_rows(e, b)), "FI");
    // A subset of A's columns: B's missing cells empty, no new column; integers become Float.
    DataTable sub = append_rows(a, T("x\n9\n"));
    // The appended table lacks y, and y stays Text because a text column can hold empties; x gets
    // no empty and stays Integer.
    EXPECT_EQ(S(sub), "x,y\r\n1,a\r\n2,b\r\n9,\r\n");
    EXPECT_EQ(kinds(sub), "IT");
    // Here x gets the empty cell, so its integers become Float and print as 1.0 and 2.0.
    DataTable sub2 = append_rows(a, T("y\nc\n"));
    EXPECT_EQ(S(sub2), "x,y\r\n1.0,a\r\n2.0,b\r\n,c\r\n");
    EXPECT_EQ(kinds(sub2), "FT");
    // Numbers meeting text give a text column holding both.
    DataTable mixed = append_rows(a, T("x\nq\n"));
    // Integers meeting "q" make x a Text column that still holds the integer 1.
    EXPECT_EQ(kinds(mixed), "TT");
    EXPECT_EQ(mixed.cell(0, "x"), Value{std::int64_t{1}});
    EXPECT_EQ(mixed.cell(2, "x"), Value{std::string("q")});
}

TEST(Append, AllEqualsFoldedAppend) {
    // The empty DataTable in the middle checks that appending nothing changes nothing.
    std::vector<DataTable> parts = {T("a,b\n1,2\n"), DataTable{}, T("b,c\n3,x\n4,y\n"), T("c\nz\n"),
                                    T("a\n1.5\n")};
    DataTable folded;
    for (const DataTable& p : parts)
        folded = append_rows(folded, p);
    DataTable all = append_all(parts);
    EXPECT_EQ(S(all), S(folded));
    EXPECT_EQ(kinds(all), kinds(folded));
    EXPECT_EQ(all.labels(), folded.labels());
    // a and b gain empties from the parts that lack them, so both turn Float; c stays Text.
    EXPECT_EQ(S(all), "a,b,c\r\n1.0,2.0,\r\n,3.0,x\r\n,4.0,y\r\n,,z\r\n1.5,,\r\n");
}

TEST(Fill, ForwardFillAndFillEmpty) {
    // Kinds: a is Float (mostly empty), b is Text, c is Float because row 2 is empty.
    DataTable t = T("a,b,c\n,x,1\n,,2\n3,y,\n,,4\n");
    DataTable f = forward_fill(t, {"a", "b"});
    // Each listed column takes the last non-empty value above; a's first two cells have nothing
    // above and stay empty, and c is not listed, so its gap stays.
    EXPECT_EQ(S(f), "a,b,c\r\n,x,1.0\r\n,x,2.0\r\n3.0,y,\r\n3.0,y,4.0\r\n");
    EXPECT_EQ(&f.column("c"), &t.column("c"));  // untouched columns are shared
    EXPECT_THROW(forward_fill(t, {"zz"}), TableError);

    // Float columns get 0.0, while the Text column b gets the integer 0.
    EXPECT_EQ(S(fill_empty(t, Value{std::int64_t{0}})),
              "a,b,c\r\n0.0,x,1.0\r\n0.0,0,2.0\r\n3.0,y,0.0\r\n0.0,0,4.0\r\n");
    DataTable s = fill_empty(t, Value{std::string("-")});
    // A string fill turns every column with an empty into Text; numbers already there stay
    // doubles, hence "3.0".
    EXPECT_EQ(S(s), "a,b,c\r\n-,x,1.0\r\n-,-,2.0\r\n3.0,y,-\r\n-,-,4.0\r\n");
    EXPECT_EQ(kinds(s), "TTT");
}

TEST(Coerce, ToNumeric) {
    DataTable t = T("a,b,c,d\n12,abc,1,x\nabc,def,2,5\n3.5,,3,\n");
    // a reads "abc" as empty and the rest as doubles, giving Float; d likewise gives Float; c is
    // already Integer; b has no cell that reads as a number.
    DataTable n = to_numeric(t);
    EXPECT_EQ(kinds(n), "FTIF");
    EXPECT_EQ(S(n), "a,b,c,d\r\n12.0,abc,1,\r\n,def,2,5.0\r\n3.5,,3,\r\n");
    EXPECT_EQ(&n.column("b"), &t.column("b"));  // left exactly as it was

    // All cells numbers after coercion and none empty: an integer column.
    Column c =
        coerce_numeric(Column::texts({std::string(" 7 "), std::int64_t{8}, std::string("+9")}));
    // " 7 " is trimmed and "+9" read as 9; the int 8 is kept, and with no empty left the column
    // becomes Integer.
    EXPECT_EQ(c.kind(), ColumnKind::Integer);
    EXPECT_EQ(c.ints(), (std::vector<std::int64_t>{7, 8, 9}));
    // "1e5" and ".5" read as doubles, so the column becomes Float.
    Column e = coerce_numeric(Column::texts({std::string("1e5"), std::string(".5"), 2.5}));
    EXPECT_EQ(e.doubles(), (std::vector<double>{1e5, 0.5, 2.5}));
}

TEST(Reshape, SelectDropRenameInsert) {
    DataTable t = T("a,b,c\n1,2,3\n4,5,6\n");
    // Non-default labels show that these operations carry labels through.
    t.set_labels({7, 9});
    // Columns come out in the order asked for, not the table's order.
    DataTable s = select_columns(t, {"c", "a"});
    EXPECT_EQ(S(s), "c,a\r\n3,1\r\n6,4\r\n");
    EXPECT_EQ(s.labels(), (Labels{7, 9}));
    // One unknown name makes the whole selection fail.
    EXPECT_THROW(select_columns(t, {"a", "q"}), TableError);

    EXPECT_EQ(S(drop_columns(t, {"b"})), "a,c\r\n1,3\r\n4,6\r\n");
    EXPECT_THROW(drop_columns(t, {"q"}), TableError);

    // drop_rows takes labels, not positions: label 7 is the first row.
    DataTable d = drop_rows(t, {7});
    EXPECT_EQ(S(d), "a,b,c\r\n4,5,6\r\n");
    EXPECT_EQ(d.labels(), (Labels{9}));
    // No row carries label 0 any more, so this throws.
    EXPECT_THROW(drop_rows(t, {0}), TableError);

    // The renames happen at once, so a and b swap without colliding; a mapping for the missing
    // "zz" is ignored.
    EXPECT_EQ(S(rename_columns(t, {{"a", "b"}, {"b", "a"}, {"zz", "y"}})),
              "b,a,c\r\n1,2,3\r\n4,5,6\r\n");
    // Renaming a to c would leave two columns named c.
    EXPECT_THROW(rename_columns(t, {{"a", "c"}}), TableError);

    // Inserts at position 1; the column must have one cell per row.
    DataTable i = insert_column(t, 1, "n", Column::texts({std::string("p"), Value{}}));
    EXPECT_EQ(S(i), "a,n,b,c\r\n1,p,2,3\r\n4,,5,6\r\n");
    EXPECT_EQ(i.labels(), (Labels{7, 9}));
    EXPECT_EQ(t.cols(), 3u);

    // Only rows where b is empty go (row 0); the empty a in the last row does not count, and a
    // turns Float because of it.
    DataTable de = drop_empty_rows(T("a,b\n1,\n2,x\n,y\n"), "b");
    EXPECT_EQ(S(de), "a,b\r\n2.0,x\r\n,y\r\n");
    EXPECT_EQ(de.labels(), (Labels{1, 2}));
}

TEST(Sort, MultiKeyStableEmptyLast) {
    DataTable t = T("k,v,s\n2,b,x\n,a,y\n1,b,z\n2,a,w\n1,,v\n10,a,B\n");
    struct Case {
        std::vector<SortKey> keys;
        Labels order;
    };
    // Trace for k ascending: 1 (rows 2 and 4), 2 (rows 0 and 3), 10 (row 5), then the empty row 1.
    // Ties keep input order, and empties come last even when descending, as in {5, 0, 3, 2, 4, 1}.
    // 10 sorts after 2 by value.
    const Case cases[] = {
        {{{"k", true}}, {2, 4, 0, 3, 5, 1}},
        {{{"k", false}}, {5, 0, 3, 2, 4, 1}},
        {{{"v", true}, {"k", true}}, {3, 5, 1, 2, 0, 4}},
        {{{"v", false}, {"k", false}}, {0, 2, 5, 3, 1, 4}},
        {{{"s", true}}, {5, 4, 3, 0, 1, 2}},  // code point order: 'B' before 'v'
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sort_by(t, c.keys).labels(), c.order);
    }
    EXPECT_THROW(sort_by(t, {{"nope", true}}), TableError);
    // Numbers before text in a mixed column; UTF-8 text by code point.
    DataTable m = T("m\nb\n\xC3\xA9\n3\nZ\n");
    // The expected order puts the 5 alone before all of m's cells, with m's "3" among the texts:
    // 5, then "3", "Z", "b", and the non-ASCII text last.
    EXPECT_EQ(sort_by(append_rows(T("m\n5\n"), m), {{"m", true}}).labels(),
              (Labels{0, 2, 3, 0, 1}));
}

TEST(Dedupe, KeepsFirstOfEachCombination) {
    DataTable t = T("a,b\n1,x\n1,x\n1.0,y\n,x\n,x\n2,x\n");
    // Two empty cells count as equal, so row 4 repeats row 3; 1 and 1.0 stay apart only because
    // their b differs.
    DataTable d = drop_duplicates(t, {"a", "b"});
    EXPECT_EQ(d.labels(), (Labels{0, 2, 3, 5}));
    // On b alone, only the first x (row 0) and the first y (row 2) remain.
    EXPECT_EQ(drop_duplicates(t, {"b"}).labels(), (Labels{0, 2}));
    // Numbers by value; a text that looks like a number is still text.
    DataTable mixed = DataTable::from_columns(
        {"a"}, {Column::texts({std::int64_t{1}, 1.0, std::string("1"), std::string("1")})});
    // The int 1 and the double 1.0 are one value; the two "1" strings match each other but not the
    // numbers.
    EXPECT_EQ(drop_duplicates(mixed, {"a"}).labels(), (Labels{0, 2}));
}

TEST(Labels, RenumberAndLabelsToColumn) {
    DataTable t = T("v\nx\ny\n");
    t.set_labels({5, 3});
    // renumbered returns a copy with labels 0..n-1.
    EXPECT_EQ(renumbered(t).labels(), (Labels{0, 1}));
    DataTable l = labels_to_column(t);
    // The old labels become a first column named "index", and the rows are renumbered.
    EXPECT_EQ(S(l), "index,v\r\n5,x\r\n3,y\r\n");
    EXPECT_EQ(l.labels(), (Labels{0, 1}));
    // Since "index" is already a column name, the second call names the new column level_0.
    EXPECT_EQ(S(labels_to_column(l)), "level_0,index,v\r\n0,5,x\r\n1,3,y\r\n");
}

TEST(RowMean, SkipsEmptyAndText) {
    DataTable t = T("a,b,c\n1,2,x\n,4,\n,,\n");
    // After appending, c is Text and holds the number 6 in the last row.
    Column m = row_mean(append_rows(t, T("c\n6\n")), {"a", "b", "c"});
    ASSERT_EQ(m.size(), 4u);
    EXPECT_EQ(m.doubles()[0], 1.5);
    EXPECT_EQ(m.doubles()[1], 4.0);
    EXPECT_TRUE(std::isnan(m.doubles()[2]));
    // Means skip empty and text cells: row 0 is (1 + 2) / 2 = 1.5, row 1 is 4, row 2 has nothing
    // and gives NaN, and row 3 uses the 6 held in the text column.
    EXPECT_EQ(m.doubles()[3], 6.0);
}

TEST(Join, InnerJoinOrderAndSuffixes) {
    DataTable l = T("k,v,w\nb,1,p\na,2,q\nb,3,r\nc,4,s\n,5,t\n");
    DataTable r = T("v,k\n10,b\n20,a\n30,b\n40,d\n50,\n");
    // Every left row pairs with every right row of the same key. Rows are grouped by key in the
    // order keys first appear on the left (b before a); within a group they go in left-row order,
    // then right-row order. Empty keys match nothing, not even each other.
    DataTable j = inner_join(l, r, "k");
    // The key column appears once; the other shared name v becomes v_x from the left and v_y from
    // the right.
    EXPECT_EQ(S(j),
              "k,v_x,w,v_y\r\n"
              "b,1,p,10\r\n"
              "b,1,p,30\r\n"
              "b,3,r,10\r\n"
              "b,3,r,30\r\n"
              "a,2,q,20\r\n");
    // The joined rows are renumbered from 0.
    EXPECT_EQ(j.labels(), (Labels{0, 1, 2, 3, 4}));
    // The right table has no k column.
    EXPECT_THROW(inner_join(l, T("x\n1\n"), "k"), TableError);
    // Numeric keys match by value; text never matches a number.
    EXPECT_EQ(S(inner_join(T("k,a\n1,x\n2,y\n"), T("k,b\n2.0,z\n1,w\n"), "k")),
              "k,a,b\r\n1,x,w\r\n2,y,z\r\n");
    // The right key column holds "q", so its 1 is read as text and never matches the left's number
    // 1.
    EXPECT_EQ(inner_join(T("k,a\n1,x\n"), T("k,b\n1,z\nq,w\n"), "k").rows(), 0u);
}

TEST(Join, SideBySide) {
    DataTable a = T("x\n1\n2\n");
    a.set_labels({0, 3});
    DataTable b = T("y\np\nq\n");
    b.set_labels({3, 1});
    DataTable j = join_side_by_side(a, b);
    // Rows are matched by label over the union of labels, sorted: label 0 has only x, label 1 only
    // y, and label 3 both. x gains an empty and prints as Float.
    EXPECT_EQ(S(j), "x,y\r\n1.0,\r\n,q\r\n2.0,p\r\n");
    EXPECT_EQ(j.labels(), (Labels{0, 1, 3}));
    // Joining a table with itself would repeat the column name x.
    EXPECT_THROW(join_side_by_side(a, a), TableError);
}

TEST(CellWise, FilterAssignArithCompare) {
    DataTable t = T("n,s\n1,ab\n2,\n3,xb\n");
    // The mask needs one entry per row; rows with false are dropped, and labels kept.
    DataTable f = filter_rows(t, {true, false, true});
    EXPECT_EQ(f.labels(), (Labels{0, 2}));
    EXPECT_THROW(filter_rows(t, {true}), TableError);

    EXPECT_EQ(S(assign_where(t, "n", {false, true, false}, Value{std::int64_t{9}})),
              "n,s\r\n1,ab\r\n9,\r\n3,xb\r\n");
    // Assigning 2.5 widens n to Float.
    EXPECT_EQ(kinds(assign_where(t, "n", {true, false, false}, Value{2.5})), "FT");
    // A new column name creates the column, empty wherever the mask is false.
    EXPECT_EQ(S(assign_where(t, "new", equals_text(t.column("s"), "xb"), Value{std::string("Y")})),
              "n,s,new\r\n1,ab,\r\n2,,\r\n3,xb,Y\r\n");
    // Assigning Value{} empties the chosen cells.
    EXPECT_EQ(S(assign_where(t, "s", {true, false, false}, Value{})),
              "n,s\r\n1,\r\n2,\r\n3,xb\r\n");

    Column a = Column::floats({1.0, 0.0, -2.0, kNaN, 4.0});
    Column b = Column::texts({0.0, 0.0, 0.0, 1.0, std::string("x")});
    // Cell by cell: 1/0 is inf, 0/0 is NaN and so empty, -2/0 is -inf, an empty operand gives
    // empty, and a text operand ("x") gives empty.
    Column q = arith(a, Arith::Div, b);
    EXPECT_EQ(q.doubles()[0], std::numeric_limits<double>::infinity());
    EXPECT_TRUE(q.empty_at(1));
    EXPECT_EQ(q.doubles()[2], -std::numeric_limits<double>::infinity());
    EXPECT_TRUE(q.empty_at(3));
    EXPECT_TRUE(q.empty_at(4));
    // An Integer column mixes with a Float one as doubles; the NaN makes the sum empty.
    Column p = arith(Column::integers({1, 2}), Arith::Add, Column::floats({0.5, kNaN}));
    EXPECT_EQ(p.doubles()[0], 1.5);
    EXPECT_TRUE(p.empty_at(1));
    // The scalar forms also yield doubles, even from an Integer column.
    EXPECT_EQ(arith(Column::integers({3}), Arith::Mul, 2.0).doubles()[0], 6.0);
    EXPECT_EQ(arith(Column::integers({3}), Arith::Sub, 5.0).doubles()[0], -2.0);

    using Mask = std::vector<bool>;
    Column c = Column::texts({std::int64_t{1}, 2.5, Value{}, std::string("3")});
    // Comparisons hold only for numeric cells: the empty cell and the text "3" are false under
    // every operator, Ne included.
    EXPECT_EQ(compare(c, Cmp::Gt, 1.0), (Mask{false, true, false, false}));
    EXPECT_EQ(compare(c, Cmp::Ne, 1.0), (Mask{false, true, false, false}));
    EXPECT_EQ(compare(c, Cmp::Le, 2.5), (Mask{true, true, false, false}));
    // equals_text matches string cells only, never the number a text might spell.
    EXPECT_EQ(equals_text(c, "3"), (Mask{false, false, false, true}));
    EXPECT_EQ(
        contains(Column::texts({std::string("Abc"), std::string("abc"), std::int64_t{1}}), "ab"),
        (Mask{false, true, false}));
    EXPECT_EQ(equals_value(c, Value{std::int64_t{1}}), (Mask{true, false, false, false}));
    EXPECT_EQ(equals_value(Column::integers({1, 2}), Value{2.0}), (Mask{false, true}));
    // Value{} matches nothing, not even the empty cell.
    EXPECT_EQ(equals_value(c, Value{}), (Mask{false, false, false, false}));
}

}  // namespace
}  // namespace kelva
