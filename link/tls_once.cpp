// The one compilation of Asio's TLS layer (over OpenSSL) in a build, beside beast_once.cpp:
// only the programs that speak wss:// or https link it, and with it OpenSSL.
#include <boost/asio/ssl/impl/src.hpp>
