quaymark_e2e_test(e2e_transfer_test transfer_e2e_test.cpp)
# The protocol table's records are built with the program's own encoder.
target_link_libraries(e2e_transfer_test PRIVATE quaymark_records)
