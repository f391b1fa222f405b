// SPDX-License-Identifier: Apache-2.0
// `kelvane url encode|multipart|normalize|filter|safe-path|ip ARG`.
// Demo step: a typed address rebuilt as a well-formed URL, its user information dropped.
#include <functional>
#include <iostream>
#include <memory>
#include <new>
#include <string>

#include "kelvane/platform/i18n/charset.h"
#include "kelvane/text/url_tools.h"
#include "tools/kelvane/checks.h"
#include "tools/kelvane/commands.h"

namespace kelvane::cli {
namespace {

struct UrlOptions {
  std::string arg;
  std::string set = "digits";
  std::string chars;
};

const platform::CharacterSet* NamedSet(const std::string& name) {
  using platform::CharacterSet;
  if (name == "digits") return &CharacterSet::DecimalDigits();
  if (name == "whitespace") return &CharacterSet::Whitespace();
  if (name == "query-parameter") return &NSTools::AllowedURLQueryParameter();
  if (name == "multipart") return &NSTools::AllowedMultipart();
  if (name == "url-host") return &CharacterSet::URLHostAllowed();
  if (name == "url-path") return &CharacterSet::URLPathAllowed();
  if (name == "url-query") return &CharacterSet::URLQueryAllowed();
  if (name == "url-fragment") return &CharacterSet::URLFragmentAllowed();
  return nullptr;
}

void PrintComponents(const platform::URL& address, std::ostream& out, const char* indent) {
  const auto line = [&](const char* name, const std::optional<String>& value) {
    if (value) out << indent << name << Utf8(*value) << '\n';
  };
  out << indent << "scheme:     " << Utf8(address.scheme()) << '\n';
  line("host:       ", address.host());
  if (address.port()) out << indent << "port:       " << *address.port() << '\n';
  if (!address.path().empty()) out << indent << "path:       " << Utf8(address.path()) << '\n';
  line("parameters: ", address.parameterString());
  line("query:      ", address.query());
  line("fragment:   ", address.fragment());
}

int RunEncode(const UrlOptions& o, bool multipart) {
  const String arg = Text(o.arg);
  const std::optional<String> encoded =
      multipart ? NSTools::EncodedForMultipart(arg) : NSTools::URLEncoded(arg);
  // The text came from UTF-8, so it has no unpaired surrogate: nothing means no memory.
  if (!encoded) throw std::bad_alloc();
  std::cout << Utf8(*encoded) << '\n';
  return 0;
}

int RunNormalize(const UrlOptions& o) {
  const std::optional<platform::URL> address = NSTools::URL(Text(o.arg));
  if (!address) throw Failure("url normalize: not an address with a scheme and a host: " + o.arg);
  std::cout << Utf8(address->absoluteString()) << '\n';
  PrintComponents(*address, std::cout, "  ");
  return 0;
}

int RunFilter(const UrlOptions& o) {
  platform::CharacterSet own;
  const platform::CharacterSet* set = NamedSet(o.set);  // checked when parsed
  if (!o.chars.empty()) {
    own = platform::CharacterSet::FromCharacters(Text(o.chars));
    set = &own;
  }
  const std::optional<String> kept = NSTools::FilteredForAllowedCharacters(Text(o.arg), *set);
  if (!kept) throw Failure("url filter: out of memory");
  std::cout << Utf8(*kept) << '\n';
  return 0;
}

int RunSafePath(const UrlOptions& o) {
  String name = Text(o.arg);
  NSTools::SafePath(name);
  std::cout << Utf8(name) << '\n';
  return 0;
}

int RunIp(const UrlOptions& o) {
  const String arg = Text(o.arg);
  if (Network::IsValidIP4Address(arg)) {
    std::cout << "IPv4 address\n";
    return 0;
  }
  if (Network::IsValidIP6Address(arg)) {
    std::cout << "IPv6 address\n";
    return 0;
  }
  std::cout << "not a numeric address\n";
  return 1;
}

}  // namespace

void AddUrl(Tool& tool) {
  CLI::App* command = tool.app.add_subcommand("url", "percent-encode, rebuild and check addresses");
  command->require_subcommand(1);
  auto o = std::make_shared<UrlOptions>();
  // Each takes one argument, named as its help names it.
  const auto sub = [&](const char* name, const char* help, const char* argument,
                       const char* argument_help, std::function<int()> run) {
    CLI::App* s = command->add_subcommand(name, help);
    s->add_option(argument, o->arg, argument_help)->required();
    tool.Runs(s, std::move(run));
    return s;
  };
  sub("encode", "form-encode the UTF-8 bytes of TEXT (a space becomes '+')", "TEXT",
      "the text to encode", [o] { return RunEncode(*o, false); });
  sub("multipart", "percent-encode TEXT for a multipart body (letters, digits, *-._ stay)", "TEXT",
      "the text to encode", [o] { return RunEncode(*o, true); });
  sub("normalize",
      "rebuild a typed address as a well-formed URL (user information dropped) and list its "
      "components",
      "ADDRESS", "the address as typed", [o] { return RunNormalize(*o); });
  CLI::App* filter = sub("filter", "keep only the characters of TEXT that belong to a set", "TEXT",
                         "the text to filter", [o] { return RunFilter(*o); });
  filter->add_option("--set", o->set, "the set")
      ->check(OneOf({"digits", "whitespace", "query-parameter", "multipart", "url-host", "url-path",
                     "url-query", "url-fragment"}))
      ->capture_default_str();
  filter->add_option("--chars", o->chars, "the set given as its characters (wins over --set)");
  sub("safe-path", "make TEXT safe as a file name (<>:\"'\\|/?* become _)", "TEXT", "the file name",
      [o] { return RunSafePath(*o); });
  sub("ip", "tell whether TEXT is a numeric IPv4 or IPv6 address (exit 1 if neither)", "TEXT",
      "the text to check", [o] { return RunIp(*o); });
}

int DemoUrl(DemoContext& context) {
  std::ostream& out = context.out;
  const String typed =
      u"https://trader:s3cret@quotes.example.com:8443/charts/EUR USD;type=d?period=1 h&tz=€#last";
  out << "Typed address:\n  " << Utf8(typed) << '\n';
  const std::optional<platform::URL> address = NSTools::URL(typed);
  if (!address) throw Failure("url: the sample address was rejected");
  out << "Rebuilt (user name and password dropped, each component encoded):\n  "
      << Utf8(address->absoluteString()) << '\n';
  PrintComponents(*address, out, "    ");
  out << "Form-encoded \"price & size=1 lot\": "
      << Utf8(NSTools::URLEncoded(u"price & size=1 lot").value_or(u"?")) << '\n';
  return 0;
}

}  // namespace kelvane::cli
