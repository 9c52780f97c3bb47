// The Connect text of a linked table, read into its parts once.
//
// A Connect string is a leading driver word, then KEY=VALUE parameters,
// each after a ';':
//
//   ""  or  ";DATABASE=C:\data\back.mdb;PWD=secret"   an Access file
//   "MS Access;PWD=secret"                            an Access file
//   "Excel 8.0;HDR=YES;DATABASE=C:\data\book.xls"     an installable driver
//   "ODBC;DSN=name;UID=user;PWD=secret"               an ODBC source
//
// Keys are matched in any letter case, with spaces around them ignored. A
// value wrapped whole in braces ("{a;b}", "}}" standing for a '}' inside)
// or in double or single quotes (the quote doubled inside), the ways ODBC
// and OLE DB hold a ';' in a value, is taken whole, without its wrapping;
// any other value runs to the next ';' as it is written.
//
// What the user may see of it: the driver word, when the first part holds
// no '=', and the few values a message names (a data source, a path) when
// they hold no '=' themselves. A part that holds '=' is never shown as it
// is written, so that a password stays hidden whatever the slip in its
// spelling ("PWD=x" without the leading ';', "MS Access PWD=x", a space
// before it, a ';' missing after it).

#ifndef KESTROVA_ENGINE_JET_CONNECT_STRING_H_
#define KESTROVA_ENGINE_JET_CONNECT_STRING_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::jet {

struct ConnectParameter {
  std::string key;    // spaces around it removed
  std::string value;  // unwrapped
};

struct ConnectString {
  // The first part, spaces around it removed, when it holds no '='; ""
  // when the string is empty or starts with ';'.
  std::string driver;
  // The first part holds '=': a parameter stands where the driver word
  // belongs, so the string names no driver at all.
  bool parameter_in_driver_place = false;
  std::vector<ConnectParameter> parameters;  // in the order written

  // The value of the first parameter named `key`, if there is one.
  std::optional<std::string> Value(std::string_view key) const;
  // The same, only when it may be shown: not empty and holding no '='.
  std::optional<std::string> ShowableValue(std::string_view key) const;
};

ConnectString ParseConnect(std::string_view connect);

}  // namespace kestrova::jet

#endif  // KESTROVA_ENGINE_JET_CONNECT_STRING_H_
