// The rules by which the path a link stores becomes the path of a file to
// open (link.h). Windows' rules are followed on the text of the path, the
// same in both builds, so that the native tests read every case and a
// path joined to a "\\?\" holder, which Windows takes as it is, comes out
// as Windows would have made it of an ordinary one.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/jet/link.h"
#include "text/ascii.h"

namespace kestrova::jet {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool HasDriveLetter(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' && AsciiLower(path[0]) >= 'a' &&
         AsciiLower(path[0]) <= 'z';
}

bool IsUnc(std::string_view path) {
  return path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1]);
}

// How a Windows path begins, as Windows tells the kinds apart, and the
// root that "\" and ".." of a path below it stop at:
//
//   FORM                            KIND             ROOT
//   C:\dir\file                     kDrive           C:
//   C:file                          kDriveRelative   C:
//   \dir\file                       kRooted          (the current drive)
//   dir\file                        kRelative        (the current folder)
//   \\server\share\dir\file         kUnc             \\server\share
//   \\.\C:\dir\file                 kDevice          \\.\C:
//   \\?\C:\dir\file                 kDevice, verbatim  \\?\C:
//   \\?\UNC\server\share\dir\file   kDevice, verbatim  \\?\UNC\server\share
//
// Slashes count as backslashes, except in a verbatim path ("\\?\" or
// "\??\" in backslashes): Windows hands that to the file system as it is,
// with no slash made a backslash and no "." or ".." taken out.
enum class PathKind {
  kRelative,
  kRooted,
  kDriveRelative,
  kDrive,
  kUnc,
  kDevice,
};

struct PathStart {
  PathKind kind = PathKind::kRelative;
  size_t root = 0;  // the root's length, without the separator after it
  bool verbatim = false;

  // Whether the path names its drive or share itself, so that Windows
  // needs no current folder to find it.
  bool full() const {
    return kind == PathKind::kDrive || kind == PathKind::kUnc ||
           kind == PathKind::kDevice;
  }
};

// Where the name that starts at `from` ends: at the next separator (only
// a backslash when `verbatim`) or the end of `path`.
size_t NameEnd(std::string_view path, size_t from, bool verbatim) {
  while (from < path.size() && path[from] != '\\' &&
         (verbatim || path[from] != '/'))
    ++from;
  return from;
}

// The end of `count` names after `from`, each after one separator: the
// server and share of a UNC path.
size_t NamesEnd(std::string_view path, size_t from, int count, bool verbatim) {
  size_t end = NameEnd(path, from, verbatim);
  for (int i = 1; i < count && end < path.size(); ++i)
    end = NameEnd(path, end + 1, verbatim);
  return end;
}

PathStart ReadPathStart(std::string_view path) {
  constexpr size_t kDevicePrefix = 4;  // "\\?\", "\\.\", "\??\"
  PathStart start;
  const bool device = path.size() >= kDevicePrefix && IsSeparator(path[0]) &&
                      IsSeparator(path[1]) &&
                      (path[2] == '?' || path[2] == '.') &&
                      IsSeparator(path[3]);
  const bool nt = path.starts_with("\\??\\");
  if (device || nt) {
    start.kind = PathKind::kDevice;
    start.verbatim = nt || path.starts_with("\\\\?\\");
    const size_t first = NameEnd(path, kDevicePrefix, start.verbatim);
    const bool unc =
        EqualIgnoringAsciiCase(
            path.substr(kDevicePrefix, first - kDevicePrefix), "UNC") &&
        first < path.size();
    start.root = unc ? NamesEnd(path, first + 1, 2, start.verbatim) : first;
    return start;
  }
  if (IsUnc(path)) {
    start.kind = PathKind::kUnc;
    start.root = NamesEnd(path, 2, 2, false);
    return start;
  }
  if (HasDriveLetter(path)) {
    start.kind = path.size() > 2 && IsSeparator(path[2])
                     ? PathKind::kDrive
                     : PathKind::kDriveRelative;
    start.root = 2;
    return start;
  }
  if (!path.empty() && IsSeparator(path[0])) start.kind = PathKind::kRooted;
  return start;
}

// `root` and the names of `below` (a path that starts below the root)
// joined by backslashes, as Windows makes a full path of them: no empty
// name, "." taken out, ".." taking out the name before it and never the
// root. A separator at the end stays. A `verbatim` path keeps its slashes
// as part of its names.
std::string Normalized(std::string_view root, std::string_view below,
                       bool verbatim) {
  std::string path(root);
  if (!verbatim) {
    for (char& c : path) {
      if (c == '/') c = '\\';
    }
  }
  std::vector<std::string_view> names;
  for (size_t at = 0; at < below.size();) {
    const size_t end = NameEnd(below, at, verbatim);
    const std::string_view name = below.substr(at, end - at);
    if (name == "..") {
      if (!names.empty()) names.pop_back();
    } else if (!name.empty() && name != ".") {
      names.push_back(name);
    }
    at = end + 1;
  }
  for (std::string_view name : names) {
    path += '\\';
    path += name;
  }
  const bool ends_in_separator =
      !below.empty() &&
      (below.back() == '\\' || (!verbatim && below.back() == '/'));
  if (names.empty() || ends_in_separator) path += '\\';
  return path;
}

std::string WithBackslashes(std::string_view path) {
  std::string converted(path);
  for (char& c : converted) {
    if (c == '/') c = '\\';
  }
  return converted;
}

// `path` (starting with '/') with its names normalised as Normalized
// does, in slashes.
std::string NormalizedPosix(std::string_view path) {
  std::vector<std::string_view> names;
  for (size_t at = 0; at < path.size();) {
    size_t end = path.find('/', at);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view name = path.substr(at, end - at);
    if (name == "..") {
      if (!names.empty()) names.pop_back();
    } else if (!name.empty() && name != ".") {
      names.push_back(name);
    }
    at = end + 1;
  }
  std::string normalized;
  for (std::string_view name : names) {
    normalized += '/';
    normalized += name;
  }
  if (names.empty() || path.back() == '/') normalized += '/';
  return normalized;
}

}  // namespace

Result<std::string> ResolveWindowsLinkPath(std::string_view stored,
                                           std::string_view holder) {
  if (stored.empty() || stored.find('\0') != std::string_view::npos)
    return MakeError(ErrorNumber::kInvalidPath);
  const PathStart link = ReadPathStart(stored);
  if (link.full()) {
    if (link.verbatim) return std::string(stored);
    return Normalized(stored.substr(0, link.root), stored.substr(link.root),
                      false);
  }
  // Windows takes "C:file" in the current folder of drive C:, which is
  // not the holder's to say.
  if (link.kind == PathKind::kDriveRelative) return std::string(stored);

  const PathStart home = ReadPathStart(holder);
  const std::string_view root = holder.substr(0, home.root);
  // The stored path is not verbatim, so its slashes are separators even
  // where the holder's are not.
  const std::string tail = WithBackslashes(stored);
  if (link.kind == PathKind::kRooted) {
    // Rooted at "\" of the holder's drive or share.
    return Normalized(root, tail, home.verbatim);
  }
  // In the holder's folder.
  size_t folder_end = home.root;
  for (size_t i = home.root; i < holder.size(); ++i) {
    if (holder[i] == '\\' || (!home.verbatim && holder[i] == '/'))
      folder_end = i + 1;
  }
  std::string below(holder.substr(home.root, folder_end - home.root));
  below += tail;
  // A holder named in the current folder leaves that folder to Windows.
  if (home.kind == PathKind::kRelative || home.kind == PathKind::kDriveRelative)
    return std::string(root) + below;
  return Normalized(root, below, home.verbatim);
}

Result<std::string> ResolvePosixLinkPath(std::string_view stored,
                                         std::string_view holder) {
  if (stored.empty() || stored.find('\0') != std::string_view::npos ||
      HasDriveLetter(stored) || IsUnc(stored))
    return MakeError(ErrorNumber::kInvalidPath);
  std::string path(stored);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  if (path.front() == '/') return NormalizedPosix(path);
  const size_t cut = holder.rfind('/');
  if (cut == std::string_view::npos) return path;
  std::string joined(holder.substr(0, cut + 1));
  joined += path;
  // A holder named in the current folder leaves that folder to the
  // system.
  if (joined.front() != '/') return joined;
  return NormalizedPosix(joined);
}

LinkPathResolver MapLinkPrefixes(LinkPrefixMap maps) {
  return [maps = std::move(maps)](
             std::string_view stored,
             std::string_view holder) -> Result<std::string> {
    // The local path of the Windows path `path`, when it is under a prefix.
    auto local = [&](std::string_view path) -> std::optional<std::string> {
      for (const auto& [prefix, folder] : maps) {
        const bool matches =
            !prefix.empty() && path.size() >= prefix.size() &&
            EqualIgnoringAsciiCase(path.substr(0, prefix.size()), prefix) &&
            (path.size() == prefix.size() || IsSeparator(prefix.back()) ||
             IsSeparator(path[prefix.size()]));
        if (!matches) continue;
        std::string rest(path.substr(prefix.size()));
        for (char& c : rest) {
          if (c == '\\') c = '/';
        }
        if (!rest.empty() && rest.front() != '/')
          rest.insert(rest.begin(), '/');
        return folder + rest;
      }
      return std::nullopt;
    };
    // The Windows name of the local path `path`, when it is in one of the
    // folders (the longest that holds it).
    auto windows = [&](std::string_view path) -> std::optional<std::string> {
      const std::pair<std::string, std::string>* best = nullptr;
      for (const auto& map : maps) {
        const std::string& folder = map.second;
        const bool inside =
            !folder.empty() && path.starts_with(folder) &&
            (path.size() == folder.size() || IsSeparator(folder.back()) ||
             IsSeparator(path[folder.size()]));
        if (inside && (best == nullptr || folder.size() > best->second.size()))
          best = &map;
      }
      if (best == nullptr) return std::nullopt;
      std::string name = best->first;
      std::string rest = WithBackslashes(path.substr(best->second.size()));
      if (!rest.empty() && rest.front() != '\\' &&
          (name.empty() || !IsSeparator(name.back())))
        name += '\\';
      return name + rest;
    };
    // The stored path taken by Windows' rules, against the holder's
    // Windows name: a rooted path in a file on a mapped share names that
    // share. What lies under no prefix follows this system's own rules.
    const std::optional<std::string> home = windows(holder);
    if (home || ReadPathStart(stored).full()) {
      auto resolved = ResolveWindowsLinkPath(stored, home.value_or(""));
      if (resolved.ok()) {
        if (auto path = local(*resolved)) return *path;
      }
    }
    return DefaultLinkPath(stored, holder);
  };
}

}  // namespace kestrova::jet
