target_sources(quarn PRIVATE
    store/store.cpp
    store/store_requests.cpp
    store/store_retry.cpp
)
