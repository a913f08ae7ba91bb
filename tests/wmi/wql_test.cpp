#include <gtest/gtest.h>

#include "platform/wmi.h"
#include "wmi_profile.h"

namespace mykestrix::wmi {
namespace {

using platform::wmi::Connection;
using platform::wmi::Variant;
using testing::WmiMachine;

std::vector<std::string> names_for(const Connection& c, const std::string& wql) {
  auto rows = c.exec_query(wql);
  EXPECT_TRUE(rows.has_value()) << wql;
  std::vector<std::string> out;
  if (!rows) return out;
  while (auto row = rows->next()) {
    if (!row->has_value()) break;
    out.push_back((*row)->get("Name")->value.text);
  }
  return out;
}

class Wql : public ::testing::Test {
 protected:
  void SetUp() override {
    wmi.write_class("ROOT\\CIMV2", "Win32_Thing",
                    {{"Name", "string"}, {"Size", "uint64"}, {"Count", "uint32"}, {"On", "boolean"}},
                    {{{"Name", "alpha"}, {"Size", 5000000000}, {"Count", 3}, {"On", true}},
                     {{"Name", "Beta"}, {"Size", 10}, {"Count", 7}},
                     {{"Name", "gamma ray"}, {"Count", 0}, {"On", false}}});
  }
  WmiMachine wmi;
};

TEST_F(Wql, WhereConditions) {
  auto c = Connection::connect("root\\cimv2");
  ASSERT_TRUE(c.has_value());
  struct Case {
    const char* where;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"", {"alpha", "Beta", "gamma ray"}},
      {" WHERE Name = 'BETA'", {"Beta"}},
      {" WHERE Count > 2 AND NOT Name = 'Beta'", {"alpha"}},
      {" WHERE Count <= 3 OR On = TRUE", {"alpha", "gamma ray"}},
      {" WHERE Size IS NULL", {"gamma ray"}},
      {" WHERE Size IS NOT NULL AND (Size > 100 OR Name LIKE 'b%')", {"alpha", "Beta"}},
      {" where name like '%a_r%'", {"gamma ray"}},
      {" WHERE Count <> 7", {"alpha", "gamma ray"}},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(names_for(*c, std::string("SELECT Name FROM Win32_Thing") + k.where), k.names) << k.where;
  }
}

TEST_F(Wql, ValuesArriveInWmisForms) {
  auto c = Connection::connect("ROOT\\CIMV2");
  ASSERT_TRUE(c.has_value());
  auto rows = c->exec_query("SELECT * FROM win32_thing");
  ASSERT_TRUE(rows.has_value());
  auto row = rows->next();
  ASSERT_TRUE(row.has_value() && row->has_value());
  const auto size = (*row)->get("Size");
  ASSERT_TRUE(size.has_value());
  EXPECT_EQ(size->value.kind, Variant::Kind::String);
  EXPECT_EQ(size->value.text, "5000000000");
  EXPECT_EQ(size->cim_type, platform::wmi::CimType::UInt64);
  EXPECT_EQ((*row)->get("count")->value.kind, Variant::Kind::I4);
  EXPECT_EQ((*row)->get("Missing").error().hresult, platform::wmi::WBEM_E_NOT_FOUND);
  rows->next();
  auto third = rows->next();
  EXPECT_EQ((*third)->get("Size")->value.kind, Variant::Kind::Null);
  EXPECT_FALSE(rows->next()->has_value());
}

TEST_F(Wql, FailuresComeBackAsWmiErrors) {
  auto c = Connection::connect("ROOT\\CIMV2");
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(c->exec_query("SELECT Name FROM Win32_Nothing").error().hresult, platform::wmi::WBEM_E_INVALID_CLASS);
  EXPECT_EQ(c->exec_query("SELECT Colour FROM Win32_Thing").error().hresult, platform::wmi::WBEM_E_INVALID_QUERY);
  EXPECT_EQ(c->exec_query("SELECT Name FROM").error().hresult, platform::wmi::WBEM_E_INVALID_QUERY);
  EXPECT_EQ(c->exec_query("SELECT Name FROM Win32_Thing WHERE Name = ").error().hresult,
            platform::wmi::WBEM_E_INVALID_QUERY);
  EXPECT_EQ(Connection::connect("ROOT\\Nowhere").error().hresult, platform::wmi::WBEM_E_INVALID_NAMESPACE);

  wmi.write_failures({{"com", {{"hresult", "0x80004005"}, {"message", "COM is broken"}}},
                      {"enumerate", {{"Win32_Thing", {{"after", 1}, {"hresult", "0x80041001"}}}}}});
  EXPECT_EQ(platform::wmi::initialize_com().error().to_string(), "COM is broken (HRESULT 0x80004005)");
  auto rows = c->exec_query("SELECT Name FROM Win32_Thing");
  ASSERT_TRUE(rows.has_value());
  EXPECT_TRUE(rows->next().has_value());
  EXPECT_EQ(rows->next().error().to_string(), "Generic failure (HRESULT 0x80041001)");
}

}  // namespace
}  // namespace mykestrix::wmi
