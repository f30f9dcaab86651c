#pragma once

namespace kevo::e2e {

// A TCP port on 127.0.0.1 that accepts connections into its backlog and never
// answers: a front end whose load never finishes. Closing it resets every
// pending connection, so the load then fails.
class BlackHole {
 public:
  explicit BlackHole(int port);
  ~BlackHole();
  BlackHole(const BlackHole&) = delete;
  BlackHole& operator=(const BlackHole&) = delete;
  void close();

 private:
  int fd_ = -1;
};

}  // namespace kevo::e2e
