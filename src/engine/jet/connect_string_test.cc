#include "engine/jet/connect_string.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrova::jet {
namespace {

// "driver|P|key=value|key=value", P when a parameter stands first.
std::string Shape(const ConnectString& connect) {
  std::string shape = connect.driver + "|";
  if (connect.parameter_in_driver_place) shape += "P";
  for (const ConnectParameter& parameter : connect.parameters)
    shape += "|" + parameter.key + "=" + parameter.value;
  return shape;
}

TEST(ConnectStringTest, PartsAsWrittenAndWrappedValuesWhole) {
  const struct {
    const char* connect;
    const char* shape;
  } cases[] = {
      {"", "|"},
      {";PWD=secret", "||PWD=secret"},
      {"MS Access;PWD=secret;", "MS Access||PWD=secret"},
      {" Excel 8.0 ;HDR=YES;DATABASE=C:\\d\\b.xls",
       "Excel 8.0||HDR=YES|DATABASE=C:\\d\\b.xls"},
      // The slips: a parameter where the driver word belongs.
      {"PWD=Himitsu81", "|P|PWD=Himitsu81"},
      {" PWD=Himitsu81;DATABASE=x.mdb", "|P|PWD=Himitsu81|DATABASE=x.mdb"},
      {"MS Access PWD=Himitsu81", "|P|MS Access PWD=Himitsu81"},
      // Spaces around a key go; a value is kept as written.
      {"; pwd =Him itsu ;UID= u", "||pwd=Him itsu |UID= u"},
      // Braces and quotes hold a ';', doubled closers stand for themselves.
      {";PWD={a;b};DATABASE=x", "||PWD=a;b|DATABASE=x"},
      {";PWD= {a}}b} ;X=1", "||PWD=a}b|X=1"},
      {";PWD=\"a;\"\"b\"", "||PWD=a;\"b"},
      {";PWD='a;''b';X=1", "||PWD=a;'b|X=1"},
      {"PWD={a;b}", "|P|PWD=a;b"},
      // Not wrapped whole: read as written, to the next ';'.
      {";PWD={a;b", "||PWD={a"},
      {";PWD={a}b;X=1", "||PWD={a}b|X=1"},
      {";PWD=a{b;c};X=1", "||PWD=a{b|X=1"},
      // A part without '=' after the first carries nothing.
      {"MS Access;junk;;X=1", "MS Access||X=1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.connect);
    EXPECT_EQ(Shape(ParseConnect(c.connect)), c.shape);
  }
}

TEST(ConnectStringTest, ValuesByKeyInAnyCaseAndOnlyShowableOnesShown) {
  const ConnectString connect =
      ParseConnect("ODBC;dsn = 本社;Database=a=b;DRIVER=  ;PWD=x");
  EXPECT_EQ(connect.Value("DSN"), " 本社");
  EXPECT_EQ(connect.ShowableValue("DSN"), " 本社");
  EXPECT_EQ(connect.Value("DATABASE"), "a=b");
  EXPECT_EQ(connect.ShowableValue("DATABASE"), std::nullopt);
  EXPECT_EQ(connect.ShowableValue("DRIVER"), std::nullopt);
  EXPECT_EQ(connect.Value("pwd"), "x");
  EXPECT_EQ(connect.Value("UID"), std::nullopt);
}

}  // namespace
}  // namespace kestrova::jet
