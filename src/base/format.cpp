// The launcher's own formatter. It reads exactly the conversions the
// launcher's formats use, with "%s" a UTF-16 and "%S" an 8-bit text, so no
// platform's wide printf conventions can change what a message says.
#include <cstdarg>
#include <cstdint>

#include "base/memory.h"
#include "base/text.h"

namespace {

// Output cursor that never writes past the last unit kept for the terminator.
// It writes UTF-16 units, or bytes for the trace: there every unit but a
// UTF-16 argument's is a byte already, and those go through `encode`.
struct Sink {
  char16_t* out16;
  char* out8;
  EncodeUnits encode;
  int32_t limit;
  int32_t used;
};

void put(Sink* sink, char16_t unit) {
  if (sink->used >= sink->limit) return;
  if (sink->out16 != nullptr) {
    sink->out16[sink->used] = unit;
  } else {
    sink->out8[sink->used] = char(unit);
  }
  ++sink->used;
}

void put_units(Sink* sink, const char* text, int32_t n) {
  for (int32_t i = 0; i < n && sink->used < sink->limit; ++i) put(sink, char16_t(static_cast<unsigned char>(text[i])));
}

void put_units(Sink* sink, const char16_t* text, int32_t n) {
  if (sink->out16 == nullptr) {
    sink->used += sink->encode(text, n, sink->out8 + sink->used, sink->limit - sink->used);
    return;
  }
  for (int32_t i = 0; i < n && sink->used < sink->limit; ++i) put(sink, text[i]);
}

void put_repeated(Sink* sink, char16_t unit, int32_t count) {
  for (int32_t i = 0; i < count && sink->used < sink->limit; ++i) put(sink, unit);
}

struct Conversion {
  bool left = false;
  bool zero = false;
  bool width_argument = false;
  bool precision_argument = false;
  int32_t width = 0;
  int32_t precision = -1;
  char letter = 0;
};

// Reads flags, width, precision and the letter after a '%'; returns the
// position behind the letter. Arguments named by '*' are fetched later, once
// the letter is known to be one of ours.
const char* parse(const char* f, Conversion* c) {
  for (;; ++f) {
    if (*f == '-') {
      c->left = true;
    } else if (*f == '0') {
      c->zero = true;
    } else {
      break;
    }
  }
  if (*f == '*') {
    c->width_argument = true;
    ++f;
  } else {
    for (; *f >= '0' && *f <= '9'; ++f) c->width = c->width * 10 + (*f - '0');
  }
  if (*f == '.') {
    ++f;
    c->precision = 0;
    if (*f == '*') {
      c->precision_argument = true;
      ++f;
    } else {
      for (; *f >= '0' && *f <= '9'; ++f) c->precision = c->precision * 10 + (*f - '0');
    }
  }
  c->letter = *f;
  return *f != 0 ? f + 1 : f;
}

bool known(char letter) {
  return letter == 's' || letter == 'S' || letter == 'd' || letter == 'u' || letter == 'x' ||
         letter == '%';
}

template <typename Unit>
void put_text(Sink* sink, const Conversion& c, const Unit* text) {
  static const Unit null_text[] = {'(', 'n', 'u', 'l', 'l', ')', 0};
  if (text == nullptr) text = null_text;
  int32_t n = 0;
  while (text[n] != 0 && (c.precision < 0 || n < c.precision)) ++n;
  int32_t pad = c.width > n ? c.width - n : 0;
  if (!c.left) put_repeated(sink, u' ', pad);
  put_units(sink, text, n);
  if (c.left) put_repeated(sink, u' ', pad);
}

void put_number(Sink* sink, const Conversion& c, uint32_t magnitude, bool negative,
                uint32_t base) {
  char16_t digits[12];
  int32_t n = 0;
  do {
    uint32_t d = magnitude % base;
    digits[n++] = char16_t(d < 10 ? u'0' + d : u'a' + (d - 10));
    magnitude /= base;
  } while (magnitude != 0);
  if (c.precision == 0 && n == 1 && digits[0] == u'0') n = 0;
  int32_t zeros = c.precision > n ? c.precision - n : 0;
  int32_t body = n + zeros + (negative ? 1 : 0);
  int32_t pad = c.width > body ? c.width - body : 0;
  // As usual, a precision turns the zero flag off.
  if (c.zero && !c.left && c.precision < 0) {
    zeros += pad;
    pad = 0;
  }
  if (!c.left) put_repeated(sink, u' ', pad);
  if (negative) put(sink, u'-');
  put_repeated(sink, u'0', zeros);
  while (n > 0) put(sink, digits[--n]);
  if (c.left) put_repeated(sink, u' ', pad);
}

void convert(Sink* sink, Conversion c, va_list* args) {
  if (c.width_argument) {
    c.width = va_arg(*args, int);
    if (c.width < 0) {
      c.left = true;
      c.width = c.width == INT32_MIN ? INT32_MAX : -c.width;
    }
  }
  if (c.precision_argument) {
    c.precision = va_arg(*args, int);
    if (c.precision < 0) c.precision = -1;
  }
  switch (c.letter) {
    case 's':
      put_text(sink, c, va_arg(*args, const char16_t*));
      break;
    case 'S':
      put_text(sink, c, va_arg(*args, const char*));
      break;
    case 'd': {
      int32_t v = va_arg(*args, int32_t);
      uint32_t magnitude = v < 0 ? 0u - uint32_t(v) : uint32_t(v);
      put_number(sink, c, magnitude, v < 0, 10);
      break;
    }
    case 'u':
      put_number(sink, c, va_arg(*args, uint32_t), false, 10);
      break;
    case 'x':
      put_number(sink, c, va_arg(*args, uint32_t), false, 16);
      break;
    default:
      put(sink, u'%');
      break;
  }
}

int32_t format_to(Sink* sink, const char* fmt8, va_list args) {
  va_list ap;
  va_copy(ap, args);
  const char* f = fmt8;
  while (*f != 0 && sink->used < sink->limit) {
    if (*f != '%') {
      put(sink, char16_t(static_cast<unsigned char>(*f++)));
      continue;
    }
    Conversion c;
    const char* start = f;
    f = parse(f + 1, &c);
    if (known(c.letter)) {
      convert(sink, c, &ap);
    } else {
      // Not one of ours: the text stands as written.
      for (const char* u = start; u < f; ++u) put(sink, char16_t(static_cast<unsigned char>(*u)));
    }
  }
  va_end(ap);
  return sink->used;
}

}  // namespace

int32_t format_into(char16_t* out, int32_t capacity, const char* fmt8, va_list args) {
  if (capacity < 1) return 0;
  Sink sink{out, nullptr, nullptr, capacity - 1, 0};
  out[format_to(&sink, fmt8, args)] = 0;
  return sink.used;
}

int32_t format_into_8(char* out, int32_t capacity, EncodeUnits encode, const char* fmt8, va_list args) {
  if (capacity < 1) return 0;
  Sink sink{nullptr, out, encode, capacity - 1, 0};
  out[format_to(&sink, fmt8, args)] = 0;
  return sink.used;
}

char16_t* format_text_v(const char* fmt8, va_list args) {
  char16_t buffer[FORMAT_BUFFER_UNITS];
  format_into(buffer, FORMAT_BUFFER_UNITS, fmt8, args);
  return copy_text(buffer);
}

char16_t* format_text(const char* fmt8, ...) {
  va_list args;
  va_start(args, fmt8);
  char16_t* text = format_text_v(fmt8, args);
  va_end(args);
  return text;
}
