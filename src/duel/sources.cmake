target_sources(quarn PRIVATE)
