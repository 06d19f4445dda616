/*
 * Exercises the address helpers as plain string functions, then ReadUrl against HTTP and FTP
 * servers on the local machine. The HTTP tests register their pages, start the server and only
 * then ask it for addresses or its port. Results are checked through one value type: ok, the
 * bytes, and an error text that must be filled whenever ok is false.
 */
#include "platform/UrlReader.h"

#include <gtest/gtest.h>

#include "LocalFtpServer.h"
#include "LocalHttpServer.h"

using namespace platform;

TEST(UrlReader, OnlyTheThreeSchemesAtTheStartAreWebAddresses) {
  struct Case {
    const char* text;
    bool web;
  };
  // The rejected texts are near misses: "http" inside a path, a scheme that is not at the start, a
  // single slash, and "ftps", which begins like "ftp" but is not accepted.
  const Case cases[] = {
      {"http://host/a", true},
      {"https://host/a", true},
      {"ftp://host/a", true},
      {"HTTPS://host/a", true},
      {"/data/http/model.txt", false},
      {"/home/u/httpdocs/x", false},
      {"C:\\http\\x.txt", false},
      {"file:///etc/x", false},
      {"see http://host", false},
      {"http:/host", false},
      {"", false},
      {"ftps://host/a", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsWebAddress(c.text), c.web) << c.text;
}

// A secure address may be redirected only to secure ones (no downgrade to
// plain http or ftp); plain ones to any of the three schemes.
TEST(UrlReader, SecureAddressesAreRedirectedOnlyToSecureOnes) {
  EXPECT_STREQ(RedirectProtocols("https://host/a.gmp"), "https");
  // The scheme is matched without regard to case; otherwise this address would get the wider list
  // meant for plain ones.
  EXPECT_STREQ(RedirectProtocols("HTTPS://host/a.gmp"), "https");
  EXPECT_STREQ(RedirectProtocols("http://host/a.gmp"), "http,https,ftp");
  EXPECT_STREQ(RedirectProtocols("ftp://host/a.gmp"), "http,https,ftp");
}

TEST(UrlReader, ReadsFromALocalServer) {
  LocalHttpServer server;
  std::string big(300000, 'x');
  server.Add("/model.txt", {200, "line 1\r\nline 2\n", false});
  server.Add("/big", {200, big, false});
  server.Start();

  UrlResult r = ReadUrl(server.Url("/model.txt"));
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.data, "line 1\r\nline 2\n");  // bytes as sent
  EXPECT_EQ(r.status, 200);

  r = ReadUrl(server.Url("/big"));
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.data.size(), big.size());
}

TEST(UrlReader, ReadsOverFtp) {
  LocalFtpServer server("grid.txt", "10 20\r\n30 40\r\n");
  UrlResult r = ReadUrl(server.Url("grid.txt"));
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.data, "10 20\r\n30 40\r\n");
  r = ReadUrl(server.Url("missing.txt"));
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.error.empty());
}

// Every kind of failure comes back as a value with a message.
TEST(UrlReader, FailuresAreReturnedNotThrown) {
  LocalHttpServer server;
  server.Add("/gone", {404, "no", false});
  server.Add("/broken", {500, "oops", false});
  server.Add("/drop", {200, "", true});
  server.Add("/big", {200, std::string(5000, 'y'), false});
  server.Start();
  const int port = server.Port();

  UrlOptions small;
  // The limit lies below the 5000 bytes of /big, so that read must fail as a whole, not return its
  // first 1000 bytes.
  small.maxBytes = 1000;
  struct Case {
    std::string url;
    UrlOptions options;
  };
  const Case cases[] = {
      {server.Url("/gone"), {}},
      {server.Url("/broken"), {}},
      {server.Url("/drop"), {}},
      {server.Url("/big"), small},
      {"https://127.0.0.1:" + std::to_string(port) + "/gone", {}},  // no TLS there
      {"http://127.0.0.1:1/refused", {}},
      {"ftp://127.0.0.1:1/refused", {}},
      {"gopher://127.0.0.1/x", {}},
      {"not a url", {}},
  };
  for (const Case& c : cases) {
    UrlResult r;
    EXPECT_NO_THROW(r = ReadUrl(c.url, c.options)) << c.url;
    EXPECT_FALSE(r.ok) << c.url;
    EXPECT_FALSE(r.error.empty()) << c.url;
    // Holds for /gone and /broken too: the bodies "no" and "oops" sent with 404 and 500 must not
    // reach the caller as data.
    EXPECT_TRUE(r.data.empty()) << c.url;
  }
}
