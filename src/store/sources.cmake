target_sources(quarn PRIVATE
    store/live_store.cpp
    store/pg_statements.cpp
    store/store.cpp
    store/store_requests.cpp
    store/store_retry.cpp
)
