#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "table/data_table.hpp"

namespace kelva {
namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(Column, InferredKinds) {
    struct Case {
        std::vector<Value> values;
        ColumnKind kind;
    };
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
        EXPECT_EQ(col.size(), c.values.size());
    }
    Column f = Column::inferred({std::int64_t{4}, Value{}});
    EXPECT_EQ(f.doubles()[0], 4.0);
    EXPECT_TRUE(std::isnan(f.doubles()[1]));
    EXPECT_TRUE(f.empty_at(1));
    EXPECT_EQ(f.at(1), Value{});
    Column t = Column::inferred({std::int64_t{1}, std::string("a")});
    EXPECT_EQ(t.at(0), Value{std::int64_t{1}});
    EXPECT_THROW(t.ints(), std::logic_error);
}

TEST(Column, TakeAndTakeOrEmpty) {
    Column c = Column::integers({10, 20, 30});
    Column a = c.take({2, 0});
    EXPECT_EQ(a.kind(), ColumnKind::Integer);
    EXPECT_EQ(a.ints(), (std::vector<std::int64_t>{30, 10}));
    Column b = c.take_or_empty({1, Column::npos});
    EXPECT_EQ(b.kind(), ColumnKind::Float);
    EXPECT_EQ(b.at(0), Value{20.0});
    EXPECT_TRUE(b.empty_at(1));
    Column t = Column::texts({std::string("x"), Value{}});
    Column u = t.take_or_empty({Column::npos, 0});
    EXPECT_EQ(u.kind(), ColumnKind::Text);
    EXPECT_TRUE(u.empty_at(0));
    EXPECT_EQ(u.at(1), Value{std::string("x")});
}

TEST(DataTable, BuildAndEdit) {
    DataTable t = DataTable::from_columns(
        {"a", "b"}, {Column::integers({1, 2}), Column::texts({std::string("x"), Value{}})});
    EXPECT_EQ(t.rows(), 2u);
    EXPECT_EQ(t.labels(), (std::vector<std::int64_t>{0, 1}));
    EXPECT_EQ(t.cell(1, "a"), Value{std::int64_t{2}});
    EXPECT_THROW(t.index_of("zz"), TableError);
    EXPECT_THROW(
        DataTable::from_columns({"a", "a"}, {Column::integers({1}), Column::integers({2})}),
        TableError);
    EXPECT_THROW(DataTable::from_columns({"a", "b"}, {Column::integers({1}), Column::integers({})}),
                 TableError);

    // Copies share columns; changing the copy leaves the original alone.
    DataTable u = t;
    u.set_column("a", Column::integers({7, 8}));
    u.insert_column(0, "c", Column::floats({1.5, kNaN}));
    EXPECT_EQ(t.cell(0, "a"), Value{std::int64_t{1}});
    EXPECT_EQ(u.names(), (std::vector<std::string>{"c", "a", "b"}));
    EXPECT_EQ(&t.column("b"), &u.column("b"));
    EXPECT_THROW(u.set_column("a", Column::integers({1})), TableError);
    EXPECT_THROW(u.insert_column(0, "b", Column::integers({1, 2})), TableError);
    u.remove_column("c");
    EXPECT_THROW(u.remove_column("c"), TableError);
    EXPECT_THROW(u.rename_column(0, "b"), TableError);
    u.rename_column(0, "z");
    EXPECT_EQ(u.names(), (std::vector<std::string>{"z", "b"}));

    u.set_labels({5, 3});
    EXPECT_EQ(u.labels(), (std::vector<std::int64_t>{5, 3}));
    EXPECT_EQ(t.labels(), (std::vector<std::int64_t>{0, 1}));
    EXPECT_THROW(u.set_labels({1}), TableError);
    u.renumber();
    EXPECT_EQ(u.labels(), (std::vector<std::int64_t>{0, 1}));

    DataTable e;
    EXPECT_EQ(e.rows(), 0u);
    e.set_column("n", Column::filled(3, Value{std::string("q")}));
    EXPECT_EQ(e.rows(), 3u);
    EXPECT_EQ(e.labels(), (std::vector<std::int64_t>{0, 1, 2}));
}

}  // namespace
}  // namespace kelva
