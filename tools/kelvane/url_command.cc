// `kelvane url encode|multipart|normalize|filter|safe-path|ip ARG`.
// Demo step: a typed address rebuilt as a well-formed URL, its user information dropped.
#include <iostream>
#include <string>

#include "kelvane/platform/i18n/charset.h"
#include "kelvane/text/url_tools.h"
#include "tools/kelvane/command.h"

namespace kelvane::cli {
namespace {

struct UrlOptions {
  std::string arg;
  std::string set = "digits";
  std::string chars;
  CLI::App* encode = nullptr;
  CLI::App* multipart = nullptr;
  CLI::App* normalize = nullptr;
  CLI::App* filter = nullptr;
  CLI::App* safe_path = nullptr;
  CLI::App* ip = nullptr;
} url;

CLI::App* AddUrl(CLI::App& app) {
  CLI::App* command = app.add_subcommand("url", "percent-encode, rebuild and check addresses");
  command->require_subcommand(1);
  const auto sub = [&](const char* name, const char* help, const char* arg_help) {
    CLI::App* s = command->add_subcommand(name, help);
    s->add_option("ARG", url.arg, arg_help)->required();
    return s;
  };
  url.encode = sub("encode", "form-encode the UTF-8 bytes of TEXT (a space becomes '+')", "TEXT");
  url.multipart = sub(
      "multipart", "percent-encode TEXT for a multipart body (letters, digits, *-._ stay)", "TEXT");
  url.normalize = sub("normalize",
                      "rebuild a typed address as a well-formed URL (user information dropped) "
                      "and list its components",
                      "ADDRESS");
  url.filter = sub("filter", "keep only the characters of TEXT that belong to a set", "TEXT");
  url.filter
      ->add_option("--set", url.set,
                   "digits, whitespace, query-parameter, multipart, url-host, url-path, "
                   "url-query or url-fragment")
      ->capture_default_str();
  url.filter->add_option("--chars", url.chars, "the set given as its characters (wins over --set)");
  url.safe_path = sub("safe-path", "make TEXT safe as a file name (<>:\"'\\|/?* become _)", "TEXT");
  url.ip =
      sub("ip", "tell whether TEXT is a numeric IPv4 or IPv6 address (exit 1 if neither)", "TEXT");
  return command;
}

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
  if (!address.path().empty())
    out << indent << "path:       " << Utf8(address.path()) << '\n';
  line("parameters: ", address.parameterString());
  line("query:      ", address.query());
  line("fragment:   ", address.fragment());
}

int RunUrl() {
  const String arg = Text(url.arg);
  if (url.encode->parsed() || url.multipart->parsed()) {
    const std::optional<String> encoded =
        url.encode->parsed() ? NSTools::URLEncoded(arg) : NSTools::EncodedForMultipart(arg);
    if (!encoded) return Fail("url: the text cannot be encoded");
    std::cout << Utf8(*encoded) << '\n';
    return 0;
  }
  if (url.normalize->parsed()) {
    const std::optional<platform::URL> address = NSTools::URL(arg);
    if (!address) return Fail("url normalize: not an address with a scheme and a host: " + url.arg);
    std::cout << Utf8(address->absoluteString()) << '\n';
    PrintComponents(*address, std::cout, "  ");
    return 0;
  }
  if (url.filter->parsed()) {
    platform::CharacterSet own;
    const platform::CharacterSet* set = nullptr;
    if (!url.chars.empty()) {
      own = platform::CharacterSet::FromCharacters(Text(url.chars));
      set = &own;
    } else {
      set = NamedSet(url.set);
      if (set == nullptr) return Fail("url filter: unknown set " + url.set);
    }
    const std::optional<String> kept = NSTools::FilteredForAllowedCharacters(arg, *set);
    if (!kept) return Fail("url filter: out of memory");
    std::cout << Utf8(*kept) << '\n';
    return 0;
  }
  if (url.safe_path->parsed()) {
    String name = arg;
    NSTools::SafePath(name);
    std::cout << Utf8(name) << '\n';
    return 0;
  }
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

int DemoUrl(DemoContext& context) {
  std::ostream& out = context.out;
  const String typed =
      u"https://trader:s3cret@quotes.example.com:8443/charts/EUR USD;type=d?period=1 h&tz=€#last";
  out << "Typed address:\n  " << Utf8(typed) << '\n';
  const std::optional<platform::URL> address = NSTools::URL(typed);
  if (!address) return Fail("demo: the sample address was rejected");
  out << "Rebuilt (user name and password dropped, each component encoded):\n  "
      << Utf8(address->absoluteString()) << '\n';
  PrintComponents(*address, out, "    ");
  out << "Form-encoded \"price & size=1 lot\": "
      << Utf8(NSTools::URLEncoded(u"price & size=1 lot").value_or(u"?")) << '\n';
  return 0;
}

const Registrar registrar({"url", AddUrl, RunUrl, DemoUrl, 600});

}  // namespace
}  // namespace kelvane::cli
