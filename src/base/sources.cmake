target_sources(quarn PRIVATE
    base/letter_case.cpp
    base/line_fields.cpp
    base/number_text.cpp
    base/stop_signal.cpp
    base/token_bucket.cpp
    base/utf8.cpp
)
