target_sources(quarn PRIVATE
    store/store.cpp
)
