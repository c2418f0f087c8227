target_sources(quarn_tests PRIVATE)
