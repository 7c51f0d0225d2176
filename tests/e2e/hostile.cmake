# Hostile files, settings and keys; every write killed, refused or out of
# space; signals, and a protocol program that dies.
quaymark_e2e_test(e2e_hostile_test
  hostile_e2e_test.cpp
  faults_e2e_test.cpp
  signals_e2e_test.cpp
)
