// The server's TLS settings made from its certificate and key files, once at start and
// again on SIGHUP, so a renewed certificate is taken without a restart.
#pragma once

#include <memory>
#include <string>

// clang-format off
#include <utility>  // before Boost: Boost 1.74's Asio uses std::exchange without it
// clang-format on
#include <boost/asio/ssl/context.hpp>

namespace server {

// A TLS server context holding the certificate chain of `cert_file` and the private key of
// `key_file` (both PEM), TLS 1.2 and later. Nothing, with `why` said, when a file cannot be
// read or the key is not the certificate's.
std::shared_ptr<boost::asio::ssl::context> load_tls_context(const std::string& cert_file,
                                                            const std::string& key_file, std::string& why);

}  // namespace server
