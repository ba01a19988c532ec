import type { ComponentPropsWithRef } from "react";

export interface ButtonProps extends ComponentPropsWithRef<"button"> {
  kind?: "primary" | "secondary" | "ghost";
  size?: "md" | "sm";
}

export function Button({ kind = "primary", size = "md", type = "button", className, ...rest }: ButtonProps) {
  return (
    <button
      {...rest}
      type={type}
      data-kind={kind}
      data-size={size}
      className={className ? `zk-button ${className}` : "zk-button"}
    />
  );
}
