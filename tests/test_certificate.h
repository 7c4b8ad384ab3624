// Certificates for tests of TLS, made by the test with the openssl program in a folder of
// its own: self-signed, for the names given, valid for two days.
#pragma once

#include <filesystem>
#include <string>

namespace online_test {

// A certificate and its private key, PEM files.
struct test_certificate {
    std::filesystem::path cert, key;
};

// Makes `name`.pem and `name`.key in `folder`, a self-signed certificate whose
// subjectAltName is `alt_names` (such as "IP:127.0.0.1" or "DNS:elsewhere.example"); throws
// when openssl fails.
test_certificate make_certificate(const std::filesystem::path& folder, const std::string& name,
                                  const std::string& alt_names);

// Makes `name`.pem and `name`.key in `folder`, a certificate for `alt_names` signed by
// `authority` (one of make_certificate's, which is an authority too), as a private
// authority signs its servers'; throws when openssl fails.
test_certificate make_signed_certificate(const std::filesystem::path& folder, const std::string& name,
                                         const std::string& alt_names, const test_certificate& authority);

}  // namespace online_test
